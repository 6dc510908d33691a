#pragma once
// The imaging engine's public values: image kinds, volume and disk flags, bus types, event and
// question codes, and the statuses its job calls write.

namespace drdiag {

// Image kinds (the selection's and the image information's ImageKind).
const unsigned short kKindUsedSectors = 1;   // used data only: blocks that are all zero are left out
const unsigned short kKindForensic = 2;      // every sector
const unsigned short kKindForensicDirect = 3;

// DR_VOLUME::Flags
const unsigned short kVolumeWindows = 0x1;   // holds a Windows folder (a MIR candidate)
const unsigned short kVolumeMounted = 0x4;   // has a file system the engine can read
const unsigned short kVolumeLetter = 0x8;    // reached through a drive letter
const unsigned short kVolumeFileTree = 0x10; // imaged from its file tree (no sector access)
const unsigned short kVolumeInUse = 0x400;   // holds the running system, the engine or an image in use

// DR_DISK::BusType
const unsigned char kBusAta = 3;
const unsigned char kBusCdrom = 4;
const unsigned char kBusUsb = 5;             // a removable drive declared as a USB disk
const unsigned char kBusRemovable = 7;
const unsigned char kBusFile = 32;           // an attached disk-image file

// DR_DISK::TableKind
const unsigned short kTableNone = 0;
const unsigned short kTableMbr = 1;
const unsigned short kTableGpt = 2;
const unsigned short kTableFileTree = 3;     // the drives of a disk the engine cannot read by sector

// Events (Inform) and questions (Communicate).
const long kEventProgress = 1001;            // value: percent of an image or a restore
const long kEventVerifyProgress = 7008;      // value: percent of a verify
const long kEventObjectPlaced = 7801;        // text: "<object id>@<volume identifier>"
const long kEventObjectPair = 7802;
// An entire-disk restore's drive letter that was not given: text "<object id>@<letter>".
const long kEventLetterNotAssigned = 7803;
const long kAskOverwrite = 7251;             // the image file exists: overwrite?
const long kAskBaseImage = 7252;             // a based-on image's base is missing: its path
const long kAskContinueDamaged = 7253;
const long kAskCancelled = 7254;
const long kAskInsertMedia = 7261;
const long kAskClearTarget = 7262;           // the target holds other data: answer "CLEAR"
const long kAskContinueUnreadable = 7264;    // the image holds unreadable sectors: go on?
const long kAskContinueReadError = 7265;     // a read failed: go on?
const long kAskConfirm = 7268;               // a question the tool always confirms (value 1)
const long kAskTargetSize = 7270;            // text "...@<bytes>"
const long kAskIdentical = 7271;
const long kAskInfFileNotDetected = 5253;    // no driver information (.inf) file was detected

// Statuses (the job calls' status argument; 0 is success).
// A step of the hardware adaptation that was not done (its call answers S_FALSE): nothing of the
// restored installation was changed by it.
const long kStatusStepNotDone = 0x00070010;
const long kStatusOk = 0;
const long kStatusFailed = static_cast<long>(0xC0000001);
const long kStatusAccessDenied = static_cast<long>(0xC0000022);
const long kStatusLogonFailure = static_cast<long>(0xC000006D);
const long kStatusAborted = static_cast<long>(0xE0070001);
const long kStatusNoSectorAccess = static_cast<long>(0xE0070002);
const long kStatusTargetInUse = static_cast<long>(0xE0070003);
const long kStatusTargetNotCleared = static_cast<long>(0xE0070004);
const long kStatusDamaged = static_cast<long>(0xE0070005);
const long kStatusNotFound = static_cast<long>(0xE0070006);
const long kStatusBaseMissing = static_cast<long>(0xE0070007);
const long kStatusTargetTooSmall = static_cast<long>(0xE0070009);
const long kStatusBadArgument = static_cast<long>(0xE007000A);
const long kStatusKindMismatch = static_cast<long>(0xE007000B);
const long kStatusNotImage = static_cast<long>(0xE007000C);
const long kStatusExists = static_cast<long>(0xE007000D);
const long kStatusNotWindows = static_cast<long>(0xE007000E);

}  // namespace drdiag
