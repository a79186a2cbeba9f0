// Mode parameters: MODE SENSE (6) and (10) of pages 01 (read error
// recovery), 0D (CD device parameters), 0E (CD audio control), 2A
// (capabilities and mechanical status) and 3F (all of them); MODE SELECT (6)
// and (10), which keep page 01 for the drive.
#include <algorithm>
#include <vector>

#include "common/byte_order.h"
#include "vdrive/commands.h"

namespace vdrive {

namespace {

constexpr std::uint8_t kPageErrorRecovery = 0x01;
constexpr std::uint8_t kPageCdParameters = 0x0D;
constexpr std::uint8_t kPageAudioControl = 0x0E;
constexpr std::uint8_t kPageCapabilities = 0x2A;
constexpr std::uint8_t kAllPages = 0x3F;
constexpr std::uint8_t kKnownPages[] = {kPageErrorRecovery, kPageCdParameters, kPageAudioControl,
                                        kPageCapabilities};

enum class Control { current = 0, changeable = 1, standard = 2, saved = 3 };

// 40x, as drives report their read speed: kilobytes a second.
constexpr std::uint16_t kReadSpeed = 7056;

// A page of `length` bytes after its header, all zero: the changeable values
// of a page the host may not change.
std::vector<std::uint8_t> zeroed(std::uint8_t code, std::uint8_t length) {
    std::vector<std::uint8_t> p(2u + length, 0);
    p[0] = code;
    p[1] = length;
    return p;
}

std::vector<std::uint8_t> page(std::uint8_t code, const DriveState& state, const Profile& profile,
                               Control control) {
    bool changeable = control == Control::changeable;
    switch (code) {
        case kPageErrorRecovery: {
            std::vector<std::uint8_t> p = {kPageErrorRecovery, 0x0A};
            const ErrorRecovery& values =
                control == Control::standard ? kDefaultErrorRecovery : state.error_recovery;
            for (std::size_t i = 0; i < values.size(); ++i)
                p.push_back(changeable ? (i < 2 ? 0xFF : 0x00) : values[i]);
            return p;
        }
        case kPageCdParameters:
            if (changeable) return zeroed(kPageCdParameters, 0x06);
            // 60 seconds a minute, 75 frames a second.
            return {kPageCdParameters, 0x06, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x4B};
        case kPageAudioControl:
            if (changeable) return zeroed(kPageAudioControl, 0x0E);
            // Immediate; ports 0 and 1 play channels 0 and 1 at full volume.
            return {
                kPageAudioControl, 0x0E, 0x04, 0, 0, 0, 0, 0, 0x01, 0xFF, 0x02, 0xFF, 0, 0, 0, 0};
        case kPageCapabilities: {
            if (changeable) return zeroed(kPageCapabilities, 0x14);
            std::vector<std::uint8_t> p(22, 0);
            p[0] = kPageCapabilities;
            p[1] = 0x14;
            p[2] = 0x03;  // reads CD-R and CD-RW; no DVD
            p[3] = 0x00;  // writes nothing
            p[4] = 0x71;  // audio play, Mode 2 Form 1 and Form 2, multi-session
            p[5] = 0x7F;  // CD-DA commands, accurate, R-W, R-W corrected, C2 pointers, ISRC, UPC
            if (!profile.c2_294 && !profile.c2_296) p[5] &= ~0x10;
            if (!profile.rw) p[5] &= ~0x0C;
            p[6] =
                static_cast<std::uint8_t>(0x29 | (state.locked ? 0x02 : 0));  // tray, eject, lock
            p[7] = 0x03;  // separate volume and mute per channel
            // A capped drive says its cap and the speed selected.
            bool capped = profile.speed_cap != 0;
            cdkit::put_be16(p.data() + 8, capped ? profile.speed_cap : kReadSpeed);
            cdkit::put_be16(p.data() + 10, 256);  // volume levels
            cdkit::put_be16(p.data() + 12, 512);  // buffer, kilobytes
            cdkit::put_be16(p.data() + 14, capped ? state.read_speed : kReadSpeed);
            return p;
        }
        default:
            return {};
    }
}

// Pages for MODE SENSE: false with the sense set when the page or control
// cannot be given.
bool sense_pages(const Request& request, scsi::Outcome& reply, std::uint8_t page_byte,
                 std::uint8_t subpage, std::vector<std::uint8_t>& pages) {
    auto control = static_cast<Control>(page_byte >> 6);
    std::uint8_t code = page_byte & 0x3F;
    if (control == Control::saved) {
        set_check_condition(reply, scsi::kSavingParametersNotSupported);
        return false;
    }
    if (subpage != 0 && !(code == kAllPages && subpage == 0xFF)) {
        set_check_condition(reply, scsi::kInvalidFieldInCdb);
        return false;
    }
    for (std::uint8_t known : kKnownPages) {
        if (code != kAllPages && code != known) continue;
        std::vector<std::uint8_t> p = page(known, request.state, request.setup.profile, control);
        pages.insert(pages.end(), p.begin(), p.end());
    }
    if (pages.empty()) {
        set_check_condition(reply, scsi::kInvalidFieldInCdb);
        return false;
    }
    return true;
}

// Takes the pages of a MODE SELECT parameter list after its header and block
// descriptors: page 01 is kept; a page may change only what MODE SENSE calls
// changeable.
void select_pages(const Request& request, scsi::Outcome& reply,
                  std::span<const std::uint8_t> pages) {
    ErrorRecovery selected = request.state.error_recovery;
    while (!pages.empty()) {
        std::uint8_t code = pages[0] & 0x3F;
        if (pages.size() < 2 || pages.size() < 2u + pages[1]) {
            set_check_condition(reply, scsi::kParameterListLengthError);
            return;
        }
        std::span<const std::uint8_t> given = pages.subspan(0, 2u + pages[1]);
        pages = pages.subspan(given.size());
        std::vector<std::uint8_t> current =
            page(code, request.state, request.setup.profile, Control::current);
        std::vector<std::uint8_t> mask =
            page(code, request.state, request.setup.profile, Control::changeable);
        if (current.empty() || given.size() != current.size()) {
            set_check_condition(reply, scsi::kInvalidFieldInParameterList);
            return;
        }
        for (std::size_t i = 2; i < given.size(); ++i) {
            if ((given[i] & ~mask[i]) != (current[i] & ~mask[i])) {
                set_check_condition(reply, scsi::kInvalidFieldInParameterList);
                return;
            }
        }
        if (code == kPageErrorRecovery) std::copy(given.begin() + 2, given.end(), selected.begin());
    }
    request.state.error_recovery = selected;
}

}  // namespace

void mode_sense_6(const Request& request, scsi::Outcome& reply) {
    std::vector<std::uint8_t> answer(4, 0);
    if (!sense_pages(request, reply, request.cdb[2], request.cdb[3], answer)) return;
    answer[0] = static_cast<std::uint8_t>(std::min<std::size_t>(answer.size() - 1, 0xFF));
    give(request, reply, answer.data(), static_cast<std::uint32_t>(answer.size()), request.cdb[4]);
}

void mode_sense_10(const Request& request, scsi::Outcome& reply) {
    std::vector<std::uint8_t> answer(8, 0);
    if (!sense_pages(request, reply, request.cdb[2], request.cdb[3], answer)) return;
    cdkit::put_be16(answer.data(), static_cast<std::uint32_t>(answer.size() - 2));
    give(request, reply, answer.data(), static_cast<std::uint32_t>(answer.size()),
         cdkit::get_be16(request.cdb + 7));
}

void mode_select_6(const Request& request, scsi::Outcome& reply) {
    std::size_t length = std::min<std::size_t>(request.cdb[4], request.data_out.size());
    std::span<const std::uint8_t> list = request.data_out.first(length);
    if (list.size() < 4 || list.size() < 4u + list[3]) {
        if (!list.empty()) set_check_condition(reply, scsi::kParameterListLengthError);
        return;
    }
    select_pages(request, reply, list.subspan(4u + list[3]));
}

void mode_select_10(const Request& request, scsi::Outcome& reply) {
    std::size_t length =
        std::min<std::size_t>(cdkit::get_be16(request.cdb + 7), request.data_out.size());
    std::span<const std::uint8_t> list = request.data_out.first(length);
    if (list.size() < 8 || list.size() < 8u + cdkit::get_be16(list.data() + 6)) {
        if (!list.empty()) set_check_condition(reply, scsi::kParameterListLengthError);
        return;
    }
    select_pages(request, reply, list.subspan(8u + cdkit::get_be16(list.data() + 6)));
}

}  // namespace vdrive
