// The engine's records have the layouts the imaging tool copies field by field: sizes and offsets
// of the 32-bit build, and the same structures' natural offsets in the 64-bit build (where every
// pointer and counted string is 8 bytes wider). A change of the IDL that moves a field stops the
// build here.
#include <cstddef>
#include "drdiag.h"

// The build's pointer size picks the column, so a 32-bit build tests only the first number and a
// 64-bit build only the second. After a layout change both must be compiled to prove both columns.
// The stringized names make a failure read like DR_DISK.Size.
#define DR_AT(type, field, off32, off64) \
    static_assert(offsetof(type, field) == (sizeof(void*) == 4 ? (off32) : (off64)), #type "." #field)
// Size checks catch growth at a record's end. They miss two equally wide fields changing places,
// which takes the offset checks.
#define DR_SIZE(type, size32, size64) \
    static_assert(sizeof(type) == (sizeof(void*) == 4 ? (size32) : (size64)), "sizeof " #type)

DR_SIZE(DR_STRING, 8, 16);
DR_AT(DR_STRING, Buffer, 4, 8);

DR_SIZE(DR_PARTITION, 32, 32);

DR_SIZE(DR_DISK, 144, 192);
DR_AT(DR_DISK, Size, 8, 8);
DR_AT(DR_DISK, Reserved16, 16, 16);
DR_AT(DR_DISK, SectorSize, 32, 32);
DR_AT(DR_DISK, Reserved36, 36, 36);
DR_AT(DR_DISK, Reserved40, 40, 40);
DR_AT(DR_DISK, Present, 44, 44);
DR_AT(DR_DISK, ReadOnly, 45, 45);
DR_AT(DR_DISK, Signature, 48, 48);
DR_AT(DR_DISK, BusType, 52, 52);
DR_AT(DR_DISK, TableKind, 54, 54);
DR_AT(DR_DISK, DiskNumber, 56, 56);
DR_AT(DR_DISK, Reserved60, 60, 60);
DR_AT(DR_DISK, Reserved64, 64, 64);
DR_AT(DR_DISK, Reserved68, 68, 68);
// Last field at the same offset in both builds. The five fields from here to Reserved128 take 8
// bytes each in 32-bit and 16 in 64-bit, so PartitionCount lands at 136 or 176.
DR_AT(DR_DISK, Identifier, 96, 96);
DR_AT(DR_DISK, Model, 104, 112);
DR_AT(DR_DISK, Path, 112, 128);
DR_AT(DR_DISK, Reserved120, 120, 144);
DR_AT(DR_DISK, Reserved128, 128, 160);
DR_AT(DR_DISK, PartitionCount, 136, 176);
// In 64-bit the count ends at 180 and the pointer is aligned up to 184; its 8 bytes then give the
// total of 192.
DR_AT(DR_DISK, Partitions, 140, 184);

DR_SIZE(DR_NAMED, 24, 32);
DR_SIZE(DR_EXTENT, 32, 32);
DR_AT(DR_EXTENT, DiskNumber, 28, 28);

DR_SIZE(DR_VOLUME, 128, 176);
DR_AT(DR_VOLUME, Reserved8, 8, 8);
DR_AT(DR_VOLUME, TotalUnits, 16, 16);
DR_AT(DR_VOLUME, UsedUnits, 24, 24);
DR_AT(DR_VOLUME, UnitSize, 32, 32);
DR_AT(DR_VOLUME, PartitionNumber, 40, 40);
DR_AT(DR_VOLUME, Reserved44, 44, 44);
DR_AT(DR_VOLUME, Flags, 48, 48);
DR_AT(DR_VOLUME, Reserved50, 50, 50);
DR_AT(DR_VOLUME, DriveType, 52, 52);
DR_AT(DR_VOLUME, Reserved53, 53, 53);
DR_AT(DR_VOLUME, Reserved54, 54, 54);
DR_AT(DR_VOLUME, StartOffset, 56, 56);
DR_AT(DR_VOLUME, Reserved64, 64, 64);
DR_AT(DR_VOLUME, Reserved68, 68, 68);
DR_AT(DR_VOLUME, Reserved72, 72, 72);
DR_AT(DR_VOLUME, DriveLetter, 76, 76);
DR_AT(DR_VOLUME, Path, 80, 80);
DR_AT(DR_VOLUME, Label, 88, 96);
DR_AT(DR_VOLUME, Identifier, 96, 112);
// Three count and pointer pairs close the record, each 8 bytes in 32-bit and 16 in 64-bit with
// padding: 104 + 24 = 128, 128 + 48 = 176.
DR_AT(DR_VOLUME, MountPointCount, 104, 128);
DR_AT(DR_VOLUME, MountPoints, 108, 136);
DR_AT(DR_VOLUME, FileSystemCount, 112, 144);
DR_AT(DR_VOLUME, FileSystems, 116, 152);
DR_AT(DR_VOLUME, ExtentCount, 120, 160);
DR_AT(DR_VOLUME, Extents, 124, 168);

DR_SIZE(DR_SELECTION, 68, 88);
DR_SIZE(DR_IMAGE_INFO, 184, 272);
DR_SIZE(DR_RESTORE_JOB, 68, 72);
DR_SIZE(DR_RESTORE_TARGET, 80, 112);
DR_SIZE(DR_FILE_JOB, 68, 80);
DR_SIZE(DR_FILE_ENTRY, 28, 48);
DR_SIZE(DR_MIR_SETUP, 16, 24);
// Checked by size alone, so a reordering inside this record would still compile.
DR_SIZE(DR_MAPPING, 8, 8);
// This size and the next are 8 bytes above DR_DISK and DR_VOLUME in both builds.
DR_SIZE(DR_DISK_ENTRY, 152, 200);
DR_SIZE(DR_VOLUME_ENTRY, 136, 184);
DR_AT(DR_IMAGE_INFO, DiskCount, 92, 148);
DR_AT(DR_IMAGE_INFO, Disks, 96, 152);
DR_AT(DR_IMAGE_INFO, VolumeCount, 100, 160);
DR_AT(DR_IMAGE_INFO, Volumes, 104, 168);
DR_AT(DR_IMAGE_INFO, TextCount1, 64, 96);
DR_AT(DR_IMAGE_INFO, Reserved124, 124, 208);
DR_AT(DR_IMAGE_INFO, Description, 56, 80);
DR_AT(DR_RESTORE_JOB, TargetCount, 60, 60);
// Offset 64 already suits an 8-byte pointer, so no padding appears and only the pointer's width
// separates 68 from 72.
DR_AT(DR_RESTORE_JOB, Targets, 64, 64);
DR_AT(DR_RESTORE_TARGET, Disks, 4, 8);
DR_AT(DR_RESTORE_TARGET, Volume, 8, 16);
DR_AT(DR_RESTORE_TARGET, DiskObjectId, 24, 36);
DR_AT(DR_RESTORE_TARGET, ObjectCount, 36, 48);
DR_AT(DR_RESTORE_TARGET, ObjectIds, 40, 56);
DR_AT(DR_RESTORE_TARGET, MappingCount, 44, 64);
DR_AT(DR_RESTORE_TARGET, Mappings, 48, 72);
DR_AT(DR_FILE_JOB, EntryCount, 48, 48);
DR_AT(DR_FILE_JOB, Entries, 52, 56);
DR_AT(DR_FILE_JOB, Form, 56, 64);
DR_AT(DR_FILE_ENTRY, ImagePath, 4, 8);
DR_AT(DR_FILE_ENTRY, ObjectCount, 20, 32);
DR_AT(DR_FILE_ENTRY, ObjectIds, 24, 40);
DR_AT(DR_MIR_SETUP, Flag, 8, 16);
DR_AT(DR_MIR_SETUP, Reserved, 12, 20);
DR_AT(DR_SELECTION, Disks, 12, 16);
DR_AT(DR_SELECTION, VolumeCount, 24, 32);
DR_AT(DR_SELECTION, Volumes, 28, 40);
DR_AT(DR_SELECTION, Last, 56, 72);
// The kind leads this record and both job records but sits at 8 in DR_IMAGE_INFO, so it cannot be
// read at one common offset.
DR_AT(DR_SELECTION, ImageKind, 0, 0);
DR_AT(DR_SELECTION, DiskCount, 8, 8);
DR_AT(DR_IMAGE_INFO, ImageKind, 8, 8);
DR_AT(DR_IMAGE_INFO, CreationTime, 16, 16);
DR_AT(DR_IMAGE_INFO, ImagePath, 32, 32);
DR_AT(DR_RESTORE_JOB, ImageKind, 0, 0);
DR_AT(DR_FILE_JOB, ImageKind, 0, 0);
