#include "vdrive/drive_setup.h"

#include <algorithm>

namespace vdrive {

namespace {

// A profile is a few lines; a damage map of C2 pointers for a whole disc of
// 99 minutes is some 131 MB.
constexpr std::int64_t kLargestProfile = 64 * 1024;
constexpr std::int64_t kLargestDamage = 160 * 1024 * 1024;

bool ends_with(const std::string& text, const std::string& end) {
    if (text.size() < end.size()) return false;
    return std::equal(end.rbegin(), end.rend(), text.rbegin(), [](char a, char b) {
        return a == b || (a >= 'A' && a <= 'Z' && a + ('a' - 'A') == b);
    });
}

// The whole file at `path`; false with `why` when it cannot be read.
bool read_whole(const platform::FileSystem& files, const std::string& path, std::int64_t most,
                std::string& bytes, std::string& why) {
    platform::FileStatus status = files.status(path);
    std::unique_ptr<platform::FileReader> file =
        status.kind == platform::FileKind::regular ? files.open(path) : nullptr;
    if (!file) {
        why = path + " cannot be opened for reading";
        return false;
    }
    if (status.size > most) {
        why = path + " is larger than " + std::to_string(most) + " bytes";
        return false;
    }
    bytes.assign(static_cast<std::size_t>(status.size), '\0');
    if (!bytes.empty() && !file->read_at(0, bytes.data(), bytes.size())) {
        why = path + " cannot be read";
        return false;
    }
    return true;
}

}  // namespace

std::string beside_image(const std::string& image_path, const std::string& extension) {
    std::size_t name = image_path.find_last_of("/\\");
    std::size_t dot = image_path.rfind('.');
    bool has_extension = dot != std::string::npos && (name == std::string::npos || dot > name + 1);
    return (has_extension ? image_path.substr(0, dot) : image_path) + extension;
}

bool load_profile(const platform::FileSystem& files, const std::string& name, Profile& profile,
                  std::string& why) {
    if (const Profile* builtin = builtin_profile(name)) {
        profile = *builtin;
        return true;
    }
    std::string text;
    if (!read_whole(files, name, kLargestProfile, text, why)) return false;
    if (!parse_profile(text, profile, why)) {
        why = name + ", " + why;
        return false;
    }
    profile.name = name;
    return true;
}

bool load_damage(const platform::FileSystem& files, const std::string& path, DamageMap& map,
                 std::string& why) {
    std::string bytes;
    if (!read_whole(files, path, kLargestDamage, bytes, why)) return false;
    bool ok = false;
    if (ends_with(path, ".c2")) {
        ok = damage_from_c2({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, 0,
                            map, why);
    } else if (ends_with(path, ".json")) {
        ok = damage_from_sweep_report(bytes, map, why);
    } else {
        ok = parse_damage(bytes, map, why);
    }
    if (!ok) why = path + ", " + why;
    return ok;
}

bool find_setup_beside(const platform::FileSystem& files, const std::string& image_path,
                       DriveSetup& setup, std::string& why) {
    std::string profile = beside_image(image_path, ".profile");
    std::string damage = beside_image(image_path, ".damage");
    bool ok = (files.status(profile).kind == platform::FileKind::none ||
               load_profile(files, profile, setup.profile, why)) &&
              (files.status(damage).kind == platform::FileKind::none ||
               load_damage(files, damage, setup.damage, why));
    if (!ok) why = "has beside it " + why;
    return ok;
}

}  // namespace vdrive
