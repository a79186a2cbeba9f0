#include <cstddef>

#include "platform/control_codes.h"
#include "tests/windows/record_layouts.h"

namespace record_layouts {

std::vector<Field> ours() {
    using platform::SCSI_PASS_THROUGH_DIRECT;
    namespace mp = platform::miniport;
    return {
        {"SCSI_PASS_THROUGH_DIRECT", sizeof(SCSI_PASS_THROUGH_DIRECT)},
        {"DataTransferLength", offsetof(SCSI_PASS_THROUGH_DIRECT, DataTransferLength)},
        {"TimeOutValue", offsetof(SCSI_PASS_THROUGH_DIRECT, TimeOutValue)},
        {"DataBuffer", offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer)},
        {"SenseInfoOffset", offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoOffset)},
        {"Cdb", offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb)},
        {"DISK_GEOMETRY", sizeof(platform::DISK_GEOMETRY)},
        {"BytesPerSector", offsetof(platform::DISK_GEOMETRY, BytesPerSector)},
        {"PREVENT_MEDIA_REMOVAL", sizeof(platform::PREVENT_MEDIA_REMOVAL)},
        {"SRB_IO_CONTROL", mp::kHeaderLength},
        {"SRB_IO_CONTROL.Signature", mp::kSignatureOffset},
        {"SRB_IO_CONTROL.Timeout", mp::kTimeoutOffset},
        {"SRB_IO_CONTROL.ControlCode", mp::kControlCodeOffset},
        {"SRB_IO_CONTROL.ReturnCode", mp::kReturnCodeOffset},
        {"SRB_IO_CONTROL.Length", mp::kLengthOffset},
        {"SENDCMDINPARAMS.irDriveRegs", mp::kFeaturesOffset},
        {"IDEREGS.bCommandReg", mp::kCommandOffset},
        {"SENDCMDINPARAMS.bDriveNumber", mp::kDriveNumberOffset},
        {"SENDCMDOUTPARAMS.bBuffer", mp::kIdentifyDataOffset},
        {"IOCTL_SCSI_PASS_THROUGH_DIRECT", platform::IOCTL_SCSI_PASS_THROUGH_DIRECT},
        {"IOCTL_SCSI_MINIPORT", platform::IOCTL_SCSI_MINIPORT},
        {"IOCTL_SCSI_MINIPORT_IDENTIFY", platform::IOCTL_SCSI_MINIPORT_IDENTIFY},
        {"IOCTL_CDROM_GET_DRIVE_GEOMETRY", platform::IOCTL_CDROM_GET_DRIVE_GEOMETRY},
        {"IOCTL_STORAGE_EJECT_MEDIA", platform::IOCTL_STORAGE_EJECT_MEDIA},
        {"IOCTL_STORAGE_LOAD_MEDIA", platform::IOCTL_STORAGE_LOAD_MEDIA},
    };
}

}  // namespace record_layouts
