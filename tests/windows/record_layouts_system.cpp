// The same records and codes from the system's headers. Our records are
// also set beside the system's at compile time, so that every build,
// 32-bit and 64-bit, checks their layout for its own target: our header
// comes first, as the system's control-code macros would spoil the names of
// our constants (which this file leaves alone).
#include <cstddef>
#include <cstdint>

#include "platform/control_codes.h"
#include "tests/windows/record_layouts.h"

#include <windows.h>

#include <ntddcdrm.h>
#include <ntddscsi.h>
#include <winioctl.h>

namespace record_layouts {

namespace {

using Ours = platform::SCSI_PASS_THROUGH_DIRECT;
using Systems = ::SCSI_PASS_THROUGH_DIRECT;
static_assert(sizeof(Ours) == sizeof(Systems));
static_assert(offsetof(Ours, ScsiStatus) == offsetof(Systems, ScsiStatus));
static_assert(offsetof(Ours, CdbLength) == offsetof(Systems, CdbLength));
static_assert(offsetof(Ours, DataIn) == offsetof(Systems, DataIn));
static_assert(offsetof(Ours, DataTransferLength) == offsetof(Systems, DataTransferLength));
static_assert(offsetof(Ours, TimeOutValue) == offsetof(Systems, TimeOutValue));
static_assert(offsetof(Ours, DataBuffer) == offsetof(Systems, DataBuffer));
static_assert(offsetof(Ours, SenseInfoOffset) == offsetof(Systems, SenseInfoOffset));
static_assert(offsetof(Ours, Cdb) == offsetof(Systems, Cdb));
static_assert(sizeof(platform::DISK_GEOMETRY) == sizeof(::DISK_GEOMETRY));
static_assert(offsetof(platform::DISK_GEOMETRY, BytesPerSector) ==
              offsetof(::DISK_GEOMETRY, BytesPerSector));
static_assert(sizeof(platform::PREVENT_MEDIA_REMOVAL) == sizeof(::PREVENT_MEDIA_REMOVAL));
static_assert(platform::miniport::kHeaderLength == sizeof(SRB_IO_CONTROL));
static_assert(platform::miniport::kIdentifyDataOffset ==
              sizeof(SRB_IO_CONTROL) + offsetof(SENDCMDOUTPARAMS, bBuffer));

}  // namespace

std::vector<Field> systems() {
    return {
        {"SCSI_PASS_THROUGH_DIRECT", sizeof(SCSI_PASS_THROUGH_DIRECT)},
        {"DataTransferLength", offsetof(SCSI_PASS_THROUGH_DIRECT, DataTransferLength)},
        {"TimeOutValue", offsetof(SCSI_PASS_THROUGH_DIRECT, TimeOutValue)},
        {"DataBuffer", offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer)},
        {"SenseInfoOffset", offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoOffset)},
        {"Cdb", offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb)},
        {"DISK_GEOMETRY", sizeof(DISK_GEOMETRY)},
        {"BytesPerSector", offsetof(DISK_GEOMETRY, BytesPerSector)},
        {"PREVENT_MEDIA_REMOVAL", sizeof(PREVENT_MEDIA_REMOVAL)},
        {"SRB_IO_CONTROL", sizeof(SRB_IO_CONTROL)},
        {"SRB_IO_CONTROL.Signature", offsetof(SRB_IO_CONTROL, Signature)},
        {"SRB_IO_CONTROL.Timeout", offsetof(SRB_IO_CONTROL, Timeout)},
        {"SRB_IO_CONTROL.ControlCode", offsetof(SRB_IO_CONTROL, ControlCode)},
        {"SRB_IO_CONTROL.ReturnCode", offsetof(SRB_IO_CONTROL, ReturnCode)},
        {"SRB_IO_CONTROL.Length", offsetof(SRB_IO_CONTROL, Length)},
        {"SENDCMDINPARAMS.irDriveRegs",
         sizeof(SRB_IO_CONTROL) + offsetof(SENDCMDINPARAMS, irDriveRegs)},
        {"IDEREGS.bCommandReg", sizeof(SRB_IO_CONTROL) + offsetof(SENDCMDINPARAMS, irDriveRegs) +
                                    offsetof(IDEREGS, bCommandReg)},
        {"SENDCMDINPARAMS.bDriveNumber",
         sizeof(SRB_IO_CONTROL) + offsetof(SENDCMDINPARAMS, bDriveNumber)},
        {"SENDCMDOUTPARAMS.bBuffer", sizeof(SRB_IO_CONTROL) + offsetof(SENDCMDOUTPARAMS, bBuffer)},
        {"IOCTL_SCSI_PASS_THROUGH_DIRECT", IOCTL_SCSI_PASS_THROUGH_DIRECT},
        {"IOCTL_SCSI_MINIPORT", IOCTL_SCSI_MINIPORT},
        // FILE_DEVICE_SCSI (0x1B) is in the driver kit headers only.
        {"IOCTL_SCSI_MINIPORT_IDENTIFY", (0x1Bu << 16) + 0x0501},
        {"IOCTL_CDROM_GET_DRIVE_GEOMETRY", IOCTL_CDROM_GET_DRIVE_GEOMETRY},
        {"IOCTL_STORAGE_EJECT_MEDIA", IOCTL_STORAGE_EJECT_MEDIA},
        {"IOCTL_STORAGE_LOAD_MEDIA", IOCTL_STORAGE_LOAD_MEDIA},
    };
}

}  // namespace record_layouts
