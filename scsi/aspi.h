// The ASPI for Win32 interface as the programs use it: the request records
// in their published field order (packed), their constants, and the two
// entry points of the ASPI library. Shared by the library that provides ASPI
// over Linux, the SCSI transport that calls it and the test double.
#pragma once

#include <cstddef>
#include <cstdint>

namespace aspi {

// SRB_Cmd
inline constexpr std::uint8_t SC_HA_INQUIRY = 0x00;
inline constexpr std::uint8_t SC_GET_DEV_TYPE = 0x01;
inline constexpr std::uint8_t SC_EXEC_SCSI_CMD = 0x02;
inline constexpr std::uint8_t SC_ABORT_SRB = 0x03;
inline constexpr std::uint8_t SC_RESET_DEV = 0x04;

// SRB_Flags
inline constexpr std::uint8_t SRB_POSTING = 0x01;
inline constexpr std::uint8_t SRB_DIR_IN = 0x08;
inline constexpr std::uint8_t SRB_DIR_OUT = 0x10;
inline constexpr std::uint8_t SRB_DIR_MASK = 0x18;
inline constexpr std::uint8_t SRB_EVENT_NOTIFY = 0x40;

// SRB_Status, and the second byte of GetASPI32SupportInfo's result.
inline constexpr std::uint8_t SS_PENDING = 0x00;
inline constexpr std::uint8_t SS_COMP = 0x01;
inline constexpr std::uint8_t SS_ABORTED = 0x02;
inline constexpr std::uint8_t SS_ABORT_FAIL = 0x03;
inline constexpr std::uint8_t SS_ERR = 0x04;
inline constexpr std::uint8_t SS_INVALID_CMD = 0x80;
inline constexpr std::uint8_t SS_INVALID_HA = 0x81;
inline constexpr std::uint8_t SS_NO_DEVICE = 0x82;
inline constexpr std::uint8_t SS_INVALID_SRB = 0xE0;
inline constexpr std::uint8_t SS_NO_ADAPTERS = 0xE8;
inline constexpr std::uint8_t SS_INSUFFICIENT_RESOURCES = 0xE9;

// SRB_HaStat
inline constexpr std::uint8_t HASTAT_OK = 0x00;

// SRB_TargStat: the SCSI status byte.
inline constexpr std::uint8_t STATUS_GOOD = 0x00;
inline constexpr std::uint8_t STATUS_CHKCOND = 0x02;

// Sense bytes the transport asks for; SenseArea holds two more.
inline constexpr std::size_t SENSE_LEN = 14;

#pragma pack(push, 1)
struct SRB_ExecSCSICmd {
    std::uint8_t SRB_Cmd;
    std::uint8_t SRB_Status;
    std::uint8_t SRB_HaId;
    std::uint8_t SRB_Flags;
    std::uint32_t SRB_Hdr_Rsvd;
    std::uint8_t SRB_Target;
    std::uint8_t SRB_Lun;
    std::uint16_t SRB_Rsvd1;
    std::uint32_t SRB_BufLen;
    std::uint8_t* SRB_BufPointer;
    std::uint8_t SRB_SenseLen;
    std::uint8_t SRB_CDBLen;
    std::uint8_t SRB_HaStat;
    std::uint8_t SRB_TargStat;
    void* SRB_PostProc;  // the completion event when SRB_EVENT_NOTIFY is set
    std::uint8_t SRB_Rsvd2[20];
    std::uint8_t CDBByte[16];
    std::uint8_t SenseArea[SENSE_LEN + 2];
};
#pragma pack(pop)
// 80 bytes where pointers take 4.
static_assert(sizeof(SRB_ExecSCSICmd) == 72 + 2 * sizeof(void*));

// The entry points, as the library exports them (C linkage).
using SendASPI32CommandFn = std::uint32_t (*)(void* srb);
using GetASPI32SupportInfoFn = std::uint32_t (*)();

// The library's name as the programs load it, and its entry points.
inline constexpr char kLibraryName[] = "WNASPI32.DLL";
inline constexpr char kSendCommandEntry[] = "SendASPI32Command";
inline constexpr char kSupportInfoEntry[] = "GetASPI32SupportInfo";

}  // namespace aspi
