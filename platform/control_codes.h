// Device control codes and the records that go with them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

inline constexpr std::uint32_t IOCTL_SCSI_PASS_THROUGH_DIRECT = 0x4D014;
inline constexpr std::uint32_t IOCTL_SCSI_MINIPORT = 0x4D008;
inline constexpr std::uint32_t IOCTL_SCSI_MINIPORT_IDENTIFY = 0x1B0501;
inline constexpr std::uint32_t IOCTL_CDROM_GET_DRIVE_GEOMETRY = 0x2404C;
inline constexpr std::uint32_t IOCTL_CDROM_MEDIA_REMOVAL = 0x24804;
inline constexpr std::uint32_t IOCTL_STORAGE_EJECT_MEDIA = 0x2D4808;
inline constexpr std::uint32_t IOCTL_STORAGE_LOAD_MEDIA = 0x2D480C;

inline constexpr std::uint8_t SCSI_IOCTL_DATA_OUT = 0;
inline constexpr std::uint8_t SCSI_IOCTL_DATA_IN = 1;

// The request of IOCTL_SCSI_PASS_THROUGH_DIRECT. The sense area follows the
// record in the caller's output buffer at SenseInfoOffset.
struct SCSI_PASS_THROUGH_DIRECT {
    std::uint16_t Length;
    std::uint8_t ScsiStatus;
    std::uint8_t PathId;
    std::uint8_t TargetId;
    std::uint8_t Lun;
    std::uint8_t CdbLength;
    std::uint8_t SenseInfoLength;
    std::uint8_t DataIn;
    std::uint32_t DataTransferLength;
    std::uint32_t TimeOutValue;
    void* DataBuffer;
    std::uint32_t SenseInfoOffset;
    std::uint8_t Cdb[16];
};

// The reply of IOCTL_CDROM_GET_DRIVE_GEOMETRY.
struct DISK_GEOMETRY {
    std::int64_t Cylinders;
    std::uint32_t MediaType;
    std::uint32_t TracksPerCylinder;
    std::uint32_t SectorsPerTrack;
    std::uint32_t BytesPerSector;
};
static_assert(sizeof(DISK_GEOMETRY) == 24);

// The whole input of IOCTL_CDROM_MEDIA_REMOVAL: 1 locks, 0 unlocks.
struct PREVENT_MEDIA_REMOVAL {
    std::uint8_t PreventMediaRemoval;
};
static_assert(sizeof(PREVENT_MEDIA_REMOVAL) == 1);

// IOCTL_SCSI_MINIPORT with IOCTL_SCSI_MINIPORT_IDENTIFY: a 28-byte header,
// then the ATA registers in; on the way out the identify data stands at
// kIdentifyDataOffset. Offsets into the one buffer used both ways.
namespace miniport {
inline constexpr std::size_t kHeaderLength = 28;    // SRB_IO_CONTROL
inline constexpr std::size_t kSignatureOffset = 4;  // "SCSIDISK", 8 bytes
inline constexpr std::size_t kTimeoutOffset = 12;
inline constexpr std::size_t kControlCodeOffset = 16;
inline constexpr std::size_t kReturnCodeOffset = 20;
inline constexpr std::size_t kLengthOffset = 24;
inline constexpr std::size_t kBufferSizeOffset = 28;  // SENDCMDINPARAMS starts here
inline constexpr std::size_t kFeaturesOffset = 32;    // IDEREGS: 8 registers
inline constexpr std::size_t kCommandOffset = 38;
inline constexpr std::size_t kDriveNumberOffset = 40;
inline constexpr std::size_t kRequestLength = 60;       // header + SENDCMDINPARAMS less data
inline constexpr std::size_t kIdentifyDataOffset = 44;  // SENDCMDOUTPARAMS.bBuffer
inline constexpr std::size_t kIdentifyDataLength = 512;
inline constexpr std::size_t kReplyLength = 557;
}  // namespace miniport

}  // namespace platform
