/*
 * Pins the binary layout of the records and the numbers of the enumerations with static assertions
 * that leave no code or data. Both tables are macros that take other macros as arguments, so a
 * single list serves for the checks below and for whatever another includer makes of each row. The
 * namespace at the end passes its own row macros in, lets every row become one or more assertions,
 * and then undefines them, while the tables stay defined. A record size, field offset or
 * enumerator value that changes in the records must change here too, or whatever includes this
 * header stops compiling.
 */
#pragma once
// The layout of the engine's records and the values of its enumerations, as the type library,
// the engine and COM marshalling all rely on. Including this header checks them at compile time
// (every build); the tables also drive the run-time comparison with the type library.
//
// JBR_RECORD_LAYOUT(R, F): R(record, size, alignment) for each record, followed by
// F(record, field, offset) for each of its fields in order.
// JBR_ENUM_VALUES(E): E(enumeration, name in the type library, name in C++, value).
#include <cstddef>
#include <JbrRecords.h>

// Offsets and sizes are in bytes and include padding. JBR_DEVICES has device at 8, and the
// remaining 27912 - 8 = 27904 bytes are room for exactly 32 records of 872; JBR_ADDDEVICES
// likewise gives (4484 - 4) / 140 = 32. A row carries a field's offset but neither its type nor
// its width, so a field that changes width shows only when the next offset or the record's size
// moves, and a new field needs a row of its own. The last row ends in a backslash too: the empty
// line after it closes the macro and must stay, or the next directive would be drawn into the
// table.
#define JBR_RECORD_LAYOUT(R, F) \
    R(JBR_DEVICES, 27912, 8) \
    F(JBR_DEVICES, numDevices, 0) \
    F(JBR_DEVICES, device, 8) \
    R(JBR_DEVICE, 872, 8) \
    F(JBR_DEVICE, hSDD, 0) \
    F(JBR_DEVICE, deviceId, 4) \
    F(JBR_DEVICE, classId, 24) \
    F(JBR_DEVICE, flags, 56) \
    F(JBR_DEVICE, devtype, 60) \
    F(JBR_DEVICE, subtype, 64) \
    F(JBR_DEVICE, name, 68) \
    F(JBR_DEVICE, totspace, 272) \
    F(JBR_DEVICE, freespace, 280) \
    F(JBR_DEVICE, id, 288) \
    F(JBR_DEVICE, lun, 292) \
    F(JBR_DEVICE, bus, 296) \
    F(JBR_DEVICE, slots, 300) \
    F(JBR_DEVICE, volume, 304) \
    F(JBR_DEVICE, serial, 404) \
    F(JBR_DEVICE, filesys, 408) \
    F(JBR_DEVICE, model, 472) \
    F(JBR_DEVICE, manuf, 672) \
    R(Instance, 4, 4) \
    F(Instance, hHandle, 0) \
    R(SdsId, 20, 1) \
    F(SdsId, value, 0) \
    R(JBR_STATUS, 12, 4) \
    F(JBR_STATUS, jobInProgress, 0) \
    F(JBR_STATUS, jobSuspended, 4) \
    F(JBR_STATUS, queueCount, 8) \
    R(JBR_OEM_INFO, 10212, 4) \
    F(JBR_OEM_INFO, oemId, 0) \
    F(JBR_OEM_INFO, oemBuildNumber, 4) \
    F(JBR_OEM_INFO, oemMajorVersion, 8) \
    F(JBR_OEM_INFO, oemMinorVersion, 12) \
    F(JBR_OEM_INFO, oemMajorService, 16) \
    F(JBR_OEM_INFO, oemMinorService, 20) \
    F(JBR_OEM_INFO, oemProductPrefix, 24) \
    F(JBR_OEM_INFO, oemCompanyShortName, 56) \
    F(JBR_OEM_INFO, oemCompanyFullName, 312) \
    F(JBR_OEM_INFO, oemCompanyDir, 568) \
    F(JBR_OEM_INFO, oemProductName, 696) \
    F(JBR_OEM_INFO, oemProductDir, 824) \
    F(JBR_OEM_INFO, oemGuiName, 952) \
    F(JBR_OEM_INFO, oemServiceName, 1016) \
    F(JBR_OEM_INFO, oemTrayName, 1080) \
    F(JBR_OEM_INFO, oemScriptExt, 1144) \
    F(JBR_OEM_INFO, oemBackupFileExt, 1176) \
    F(JBR_OEM_INFO, oemSupportInfo, 1304) \
    F(JBR_OEM_INFO, oemCopyrightInfo, 1816) \
    F(JBR_OEM_INFO, oemVirusDefFile, 2328) \
    F(JBR_OEM_INFO, oemVirusMacFile, 2392) \
    F(JBR_OEM_INFO, oemVirusDllFile, 2456) \
    F(JBR_OEM_INFO, oemVirusWebPath, 2520) \
    F(JBR_OEM_INFO, companyURL, 3032) \
    F(JBR_OEM_INFO, webContactSupport, 4056) \
    F(JBR_OEM_INFO, webCustomerCenter, 5080) \
    F(JBR_OEM_INFO, webPurchase, 6104) \
    F(JBR_OEM_INFO, webProductInfo, 7128) \
    F(JBR_OEM_INFO, webRegister, 8152) \
    F(JBR_OEM_INFO, webUpdates, 9176) \
    F(JBR_OEM_INFO, oemPlatMask, 10200) \
    F(JBR_OEM_INFO, oemLngMask, 10204) \
    F(JBR_OEM_INFO, oemOptions, 10208) \
    R(Dword, 4, 4) \
    F(Dword, value, 0) \
    R(JBR_OS_INFO, 296, 4) \
    F(JBR_OS_INFO, osMajor, 0) \
    F(JBR_OS_INFO, osMinor, 4) \
    F(JBR_OS_INFO, osBuildNumber, 8) \
    F(JBR_OS_INFO, osPlatformId, 12) \
    F(JBR_OS_INFO, osServicePackMajor, 16) \
    F(JBR_OS_INFO, osServicePackMinor, 20) \
    F(JBR_OS_INFO, osSuiteMask, 24) \
    F(JBR_OS_INFO, osProductType, 28) \
    F(JBR_OS_INFO, osServicePack, 32) \
    F(JBR_OS_INFO, bIsWow64, 288) \
    F(JBR_OS_INFO, bIsWorkstation, 289) \
    F(JBR_OS_INFO, bIsServer, 290) \
    F(JBR_OS_INFO, bIsVista, 291) \
    F(JBR_OS_INFO, bIsDRCompliant, 292) \
    R(JBR_JOBSTATUS, 9584, 8) \
    F(JBR_JOBSTATUS, jobType, 0) \
    F(JBR_JOBSTATUS, state, 4) \
    F(JBR_JOBSTATUS, task, 8) \
    F(JBR_JOBSTATUS, status, 88) \
    F(JBR_JOBSTATUS, files_selected, 288) \
    F(JBR_JOBSTATUS, files_finished, 296) \
    F(JBR_JOBSTATUS, files_processed, 304) \
    F(JBR_JOBSTATUS, bytes_selected, 312) \
    F(JBR_JOBSTATUS, bytes_finished, 320) \
    F(JBR_JOBSTATUS, bytes_processed, 328) \
    F(JBR_JOBSTATUS, filename, 336) \
    F(JBR_JOBSTATUS, filesize, 8528) \
    F(JBR_JOBSTATUS, device, 8536) \
    F(JBR_JOBSTATUS, transferRate, 9560) \
    F(JBR_JOBSTATUS, elapsedTime, 9564) \
    F(JBR_JOBSTATUS, estimatedRemaining, 9568) \
    F(JBR_JOBSTATUS, estimatedCompletion, 9576) \
    R(JBR_JOBINFO, 8204, 4) \
    F(JBR_JOBINFO, jobId, 0) \
    F(JBR_JOBINFO, schId, 4) \
    F(JBR_JOBINFO, scriptPath, 8) \
    F(JBR_JOBINFO, removeOnComplete, 8200) \
    R(JBR_SCHEDULE, 8704, 8) \
    F(JBR_SCHEDULE, id, 0) \
    F(JBR_SCHEDULE, scriptPath, 4) \
    F(JBR_SCHEDULE, schName, 8196) \
    F(JBR_SCHEDULE, runAs, 8396) \
    F(JBR_SCHEDULE, startTime, 8600) \
    F(JBR_SCHEDULE, schMode, 8608) \
    F(JBR_SCHEDULE, schFlags, 8612) \
    F(JBR_SCHEDULE, intervalMinutes, 8616) \
    F(JBR_SCHEDULE, intervalSeconds, 8620) \
    F(JBR_SCHEDULE, intervalHours, 8624) \
    F(JBR_SCHEDULE, intervalDays, 8628) \
    F(JBR_SCHEDULE, dayOfWeekMask, 8632) \
    F(JBR_SCHEDULE, intervalWeeks, 8660) \
    F(JBR_SCHEDULE, intervalMonths, 8664) \
    F(JBR_SCHEDULE, dayNumber, 8668) \
    F(JBR_SCHEDULE, schStatus, 8672) \
    F(JBR_SCHEDULE, lastrun, 8680) \
    F(JBR_SCHEDULE, lastStatus, 8688) \
    F(JBR_SCHEDULE, lastLogId, 8692) \
    F(JBR_SCHEDULE, totalMissed, 8696) \
    F(JBR_SCHEDULE, timeoutSecTicks, 8700) \
    R(JBR_LOG_INFO, 264, 8) \
    F(JBR_LOG_INFO, logId, 0) \
    F(JBR_LOG_INFO, jobType, 4) \
    F(JBR_LOG_INFO, numErrors, 8) \
    F(JBR_LOG_INFO, numWarnings, 12) \
    F(JBR_LOG_INFO, numInfo, 16) \
    F(JBR_LOG_INFO, files_finished, 24) \
    F(JBR_LOG_INFO, bytes_finished, 32) \
    F(JBR_LOG_INFO, files_selected, 40) \
    F(JBR_LOG_INFO, bytes_selected, 48) \
    F(JBR_LOG_INFO, logDescription, 56) \
    F(JBR_LOG_INFO, hasLogFile, 256) \
    R(JBR_DEVICE_DATA, 4100, 4) \
    F(JBR_DEVICE_DATA, version, 0) \
    F(JBR_DEVICE_DATA, data, 4) \
    R(Byte, 1, 1) \
    F(Byte, value, 0) \
    R(SdsFind, 4, 4) \
    F(SdsFind, hHandle, 0) \
    R(SdsStore, 4, 4) \
    F(SdsStore, hHandle, 0) \
    R(JBR_MEDIAINFO, 8728, 8) \
    F(JBR_MEDIAINFO, version, 0) \
    F(JBR_MEDIAINFO, creationTime, 8) \
    F(JBR_MEDIAINFO, volID, 16) \
    F(JBR_MEDIAINFO, bIsDeviceValid, 20) \
    F(JBR_MEDIAINFO, bIsDeviceBound, 24) \
    F(JBR_MEDIAINFO, deviceClassId, 28) \
    F(JBR_MEDIAINFO, deviceName, 60) \
    F(JBR_MEDIAINFO, deviceUnit, 260) \
    F(JBR_MEDIAINFO, deviceId, 8452) \
    F(JBR_MEDIAINFO, mediaName, 8472) \
    F(JBR_MEDIAINFO, mediaExt, 8672) \
    F(JBR_MEDIAINFO, bFull, 8704) \
    F(JBR_MEDIAINFO, iSequence, 8708) \
    F(JBR_MEDIAINFO, iMediaType, 8712) \
    F(JBR_MEDIAINFO, iMediaFormat, 8716) \
    F(JBR_MEDIAINFO, iTotalBackupSets, 8720) \
    F(JBR_MEDIAINFO, iTotalWrites, 8724) \
    R(JBR_OBJECTINFO, 8752, 8) \
    F(JBR_OBJECTINFO, isContainer, 0) \
    F(JBR_OBJECTINFO, name, 2) \
    F(JBR_OBJECTINFO, path, 514) \
    F(JBR_OBJECTINFO, attrib, 8708) \
    F(JBR_OBJECTINFO, modifyTime, 8712) \
    F(JBR_OBJECTINFO, numberVersions, 8720) \
    F(JBR_OBJECTINFO, version, 8728) \
    F(JBR_OBJECTINFO, position, 8736) \
    F(JBR_OBJECTINFO, size, 8744) \
    R(JBR_SESSIONINFO, 2352, 8) \
    F(JBR_SESSIONINFO, version, 0) \
    F(JBR_SESSIONINFO, creationTime, 8) \
    F(JBR_SESSIONINFO, volID, 16) \
    F(JBR_SESSIONINFO, setID, 20) \
    F(JBR_SESSIONINFO, StartingSeq, 24) \
    F(JBR_SESSIONINFO, EndingSeq, 28) \
    F(JBR_SESSIONINFO, BackupSetNumber, 32) \
    F(JBR_SESSIONINFO, BackupSetName, 36) \
    F(JBR_SESSIONINFO, strBkpDate, 236) \
    F(JBR_SESSIONINFO, strBkpType, 266) \
    F(JBR_SESSIONINFO, iRotSch, 288) \
    F(JBR_SESSIONINFO, iSeqNo, 292) \
    F(JBR_SESSIONINFO, SetNumber, 296) \
    F(JBR_SESSIONINFO, iPartialRecInd, 300) \
    F(JBR_SESSIONINFO, iRemovableMediaInd, 304) \
    F(JBR_SESSIONINFO, iMaxSeqNo, 308) \
    F(JBR_SESSIONINFO, iStatusInd, 312) \
    F(JBR_SESSIONINFO, iActivity, 316) \
    F(JBR_SESSIONINFO, bEncrypted, 320) \
    F(JBR_SESSIONINFO, iVolumesSpanned, 324) \
    F(JBR_SESSIONINFO, iTotalFiles, 328) \
    F(JBR_SESSIONINFO, iTotalBytes, 336) \
    F(JBR_SESSIONINFO, bRekovo, 344) \
    F(JBR_SESSIONINFO, MediaMap, 348) \
    R(JBR_ADDDEVICES, 4484, 4) \
    F(JBR_ADDDEVICES, numTypes, 0) \
    F(JBR_ADDDEVICES, type, 4) \
    R(JBR_ADDDEVICE, 140, 4) \
    F(JBR_ADDDEVICE, hSDD, 0) \
    F(JBR_ADDDEVICE, mediaType, 4) \
    F(JBR_ADDDEVICE, subtype, 8) \
    F(JBR_ADDDEVICE, name, 12) \
    R(JBR_FILTER, 21272, 8) \
    F(JBR_FILTER, name, 0) \
    F(JBR_FILTER, Description, 128) \
    F(JBR_FILTER, path, 640) \
    F(JBR_FILTER, IconId, 8832) \
    F(JBR_FILTER, MinimumSizeEnable, 8836) \
    F(JBR_FILTER, MinimumSize, 8840) \
    F(JBR_FILTER, MaximumSizeEnable, 8848) \
    F(JBR_FILTER, MaximumSize, 8856) \
    F(JBR_FILTER, CreateDateMinimumEnable, 8864) \
    F(JBR_FILTER, CreateDateMinimum, 8872) \
    F(JBR_FILTER, CreateDateMaximumEnable, 8880) \
    F(JBR_FILTER, CreateDateMaximum, 8888) \
    F(JBR_FILTER, AccessDateMinimumEnable, 8896) \
    F(JBR_FILTER, AccessDateMinimum, 8904) \
    F(JBR_FILTER, AccessDateMaximumEnable, 8912) \
    F(JBR_FILTER, AccessDateMaximum, 8920) \
    F(JBR_FILTER, ModifyDateMinimumEnable, 8928) \
    F(JBR_FILTER, ModifyDateMinimum, 8936) \
    F(JBR_FILTER, ModifyDateMaximumEnable, 8944) \
    F(JBR_FILTER, ModifyDateMaximum, 8952) \
    F(JBR_FILTER, IncludeMaskEnable, 8960) \
    F(JBR_FILTER, IncludeMask, 8964) \
    F(JBR_FILTER, ExcludeMaskEnable, 15108) \
    F(JBR_FILTER, ExcludeMask, 15112) \
    F(JBR_FILTER, RequiredAttributesEnable, 21256) \
    F(JBR_FILTER, RequiredAttributes, 21260) \
    F(JBR_FILTER, ExcludeAttributesEnable, 21264) \
    F(JBR_FILTER, ExcludeAttributes, 21268) \

// Each value is written out because it does not follow from the position: DeviceMode starts at 20,
// StoreMode at 10, LogMode goes from 0 to 2 and ZelqPropertyType from 1 to 3. The two name columns
// differ in one row only, where None of ZelqDeviceClass is ZelqNone in C++: the checks use
// enumerators without their enumeration's name, and None already belongs to LogMode. A comparison
// with the type library therefore needs the second column, and C++ code the third. As in the
// record table, the last backslash relies on the empty line below it to end the macro.
#define JBR_ENUM_VALUES(E) \
    E(EraseMode, EraseDefault, EraseDefault, 0) \
    E(EraseMode, EraseQuick, EraseQuick, 1) \
    E(EraseMode, EraseFull, EraseFull, 2) \
    E(DeviceMode, DeviceRecover, DeviceRecover, 20) \
    E(DeviceMode, DeviceVerify, DeviceVerify, 21) \
    E(DeviceMode, DeviceAppend, DeviceAppend, 22) \
    E(DeviceMode, DeviceOverwrite, DeviceOverwrite, 23) \
    E(DeviceMode, DeviceCopyFrom, DeviceCopyFrom, 24) \
    E(DeviceMode, DeviceCopyTo, DeviceCopyTo, 25) \
    E(StoreMode, StoreQuery, StoreQuery, 10) \
    E(StoreMode, StoreBrowse, StoreBrowse, 11) \
    E(jobType, Unspecified, Unspecified, 0) \
    E(jobType, Backup, Backup, 1) \
    E(jobType, Verify, Verify, 2) \
    E(jobType, Restore, Restore, 3) \
    E(jobType, Import, Import, 4) \
    E(jobType, Copy, Copy, 5) \
    E(jobType, DR, DR, 6) \
    E(jobType, Groom, Groom, 7) \
    E(jobType, DRR, DRR, 8) \
    E(DriveLetterManager, NoDLM, NoDLM, 0) \
    E(DriveLetterManager, UseDLM, UseDLM, 1) \
    E(BackupType, Full, Full, 0) \
    E(BackupType, Incremental, Incremental, 1) \
    E(BackupType, Differential, Differential, 2) \
    E(BackupType, Snapshot, Snapshot, 3) \
    E(BackupWriteMode, Append, Append, 0) \
    E(BackupWriteMode, Overwrite, Overwrite, 1) \
    E(BackupWriteMode, CreateNew, CreateNew, 2) \
    E(OpenFileMode, NoVSS, NoVSS, 0) \
    E(OpenFileMode, UseVSS, UseVSS, 1) \
    E(VerifyMode, NoVerification, NoVerification, 0) \
    E(VerifyMode, VerifyAfterCompletion, VerifyAfterCompletion, 1) \
    E(SecurityMode, NoSecurity, NoSecurity, 0) \
    E(SecurityMode, FullSecurity, FullSecurity, 1) \
    E(CompressionMode, NoCompression, NoCompression, 0) \
    E(CompressionMode, Compression, Compression, 1) \
    E(EncryptionMode, NoEncryption, NoEncryption, 0) \
    E(EncryptionMode, EncryptionBlowFish, EncryptionBlowFish, 1) \
    E(EncryptionMode, EncryptionTripleDES, EncryptionTripleDES, 2) \
    E(EncryptionMode, EncryptionDES, EncryptionDES, 3) \
    E(EncryptionMode, EncryptionSAFERSK, EncryptionSAFERSK, 4) \
    E(EncryptionMode, EncryptionIDEA, EncryptionIDEA, 5) \
    E(EncryptionMode, EncryptionRC5, EncryptionRC5, 6) \
    E(EncryptionMode, EncryptionTwoFish, EncryptionTwoFish, 7) \
    E(EncryptionMode, EncryptionMARS, EncryptionMARS, 8) \
    E(EncryptionMode, EncryptionAES128Key16Block, EncryptionAES128Key16Block, 9) \
    E(EncryptionMode, EncryptionAES192Key16Block, EncryptionAES192Key16Block, 10) \
    E(EncryptionMode, EncryptionAES256Key16Block, EncryptionAES256Key16Block, 11) \
    E(EjectMode, NoEject, NoEject, 0) \
    E(EjectMode, EjectMediaAfterCompletion, EjectMediaAfterCompletion, 1) \
    E(CopyType, Normal, Normal, 0) \
    E(CopyType, Mirror, Mirror, 1) \
    E(CopyType, Sync, Sync, 2) \
    E(OverwriteMode, NoOverwrite, NoOverwrite, 0) \
    E(OverwriteMode, OverwriteOlderTarget, OverwriteOlderTarget, 1) \
    E(OverwriteMode, OverwriteAlways, OverwriteAlways, 2) \
    E(RestoreLocation, RestoreToOriginal, RestoreToOriginal, 0) \
    E(RestoreLocation, RestoreToRedirectPath, RestoreToRedirectPath, 1) \
    E(RestoreFinalizeDatabase, MoreDataToRestore, MoreDataToRestore, 0) \
    E(RestoreFinalizeDatabase, FinalizeDatabaseRestore, FinalizeDatabaseRestore, 1) \
    E(LogNotification, NotifyIfMessagesErrorsOrWarnings, NotifyIfMessagesErrorsOrWarnings, 0) \
    E(LogNotification, NotifyIfErrorsOrWarnings, NotifyIfErrorsOrWarnings, 1) \
    E(LogNotification, NotifyIfErrors, NotifyIfErrors, 2) \
    E(LogNotification, NotifyAlways, NotifyAlways, 3) \
    E(LogMode, None, None, 0) \
    E(LogMode, Summary, Summary, 2) \
    E(LogMode, Detail, Detail, 3) \
    E(VirusMode, NoVirusScan, NoVirusScan, 0) \
    E(VirusMode, FullVirusScan, FullVirusScan, 1) \
    E(VirusAction, Skip, Skip, 0) \
    E(VirusAction, Ignore, Ignore, 1) \
    E(RkvoType, BkpFull, BkpFull, 0) \
    E(RkvoType, BkpDiff, BkpDiff, 1) \
    E(RkvoType, BkpIncr, BkpIncr, 2) \
    E(DRImgType, UsedSectors, UsedSectors, 0) \
    E(DRImgType, Forensic, Forensic, 1) \
    E(DRImgType, ForensicDirect, ForensicDirect, 2) \
    E(DRImgType, ImgUnknown, ImgUnknown, 3) \
    E(DRImgType, ImgError, ImgError, 4) \
    E(ZelqDeviceClass, None, ZelqNone, 0) \
    E(ZelqDeviceClass, RLX, RLX, 1) \
    E(ZelqDeviceClass, FTP, FTP, 2) \
    E(ZelqDeviceClass, AMZ, AMZ, 3) \
    E(ZelqPropertyType, zelqPropTypeIni, zelqPropTypeIni, 0) \
    E(ZelqPropertyType, zelqPropTypeOem, zelqPropTypeOem, 1) \
    E(ZelqPropertyType, zelqPropTypeReg, zelqPropTypeReg, 3) \
    E(ZelqPropertyType, zelqPropTypeExt, zelqPropTypeExt, 4) \

namespace JbrRecordChecks {

// Turns a record row into two assertions. The row R(SdsId, 20, 1) becomes sizeof(SdsId) == (20)
// with the text "size of SdsId", and alignof(SdsId) == (1) with "alignment of SdsId". Size alone
// would not be enough: five 32-bit integers also take 20 bytes, but with an alignment of 4 they
// could move the fields around them in a record that holds one. The # operator makes the message
// from the name as it stands in the row. Both assertions bring their own semicolon, since the
// table puts nothing between its rows.
#define JBR_CHECK_RECORD(rec, size, align) \
    static_assert(sizeof(rec) == (size), "size of " #rec); \
    static_assert(alignof(rec) == (align), "alignment of " #rec);
// Catches a field that has moved although the record's size may have stayed the same, for instance
// two neighbours of equal width that changed places. The row F(JBR_DEVICES, device, 8) becomes
// offsetof(JBR_DEVICES, device) == (8) with the text "offset of JBR_DEVICES.device". It also
// notices a different packing: a four-byte numDevices followed by records packed to four bytes
// would put device at 4 and stop the build. The field must be a member that can be named from
// here, so a row for a renamed field fails to compile even before its offset is compared.
#define JBR_CHECK_FIELD(rec, field, offset) \
    static_assert(offsetof(rec, field) == (offset), "offset of " #rec "." #field);
// The whole table expands here, record rows through the first macro and field rows through the
// second. No semicolon follows, as every assertion has its own. Since all of them come from this
// one line, a compiler may report each failure at this place, and it is the message text that
// tells which record or field is meant. When several offsets of a record fail together, the first
// one in table order is usually nearest to the cause, because a field that grows pushes those
// after it. The row macros are undefined right afterwards, so their names are free again for the
// includer.
JBR_RECORD_LAYOUT(JBR_CHECK_RECORD, JBR_CHECK_FIELD)
#undef JBR_CHECK_RECORD
#undef JBR_CHECK_FIELD

#define JBR_CHECK_ENUM(type, tlbName, name, value) \
    static_assert(sizeof(type) == 4, #type " is a 32-bit integer"); \
    static_assert(name == (value), #type "::" #tlbName);
JBR_ENUM_VALUES(JBR_CHECK_ENUM)
#undef JBR_CHECK_ENUM

// The engine's class interface names two of the types differently.
static_assert(sizeof(JobType) == sizeof(jobType), "JobType is jobType");
// Only the size is compared, not the alignment or the contents. The 20 is the size that the table
// gives SdsId, written again as a number, so the two have to be changed together. The line before
// it works differently: it compares JobType with jobType itself, whose own size the enumeration
// rows have already fixed at 4 bytes. Code that passes one of these types where the other is
// expected relies on the sizes being equal, and a difference would shift whatever follows the
// value in a record or among the arguments of a call.
static_assert(sizeof(_tagVariant) == 20, "_tagVariant is SdsId");

}  // namespace JbrRecordChecks
