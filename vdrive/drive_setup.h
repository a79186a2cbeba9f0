// Where a drive's setup comes from: a profile and a damage map beside the
// image (the image's name with `.profile` and `.damage` for its extension),
// or named by the user.
#pragma once

#include <string>

#include "platform/file_system.h"
#include "vdrive/drive_state.h"

namespace vdrive {

// The image's path with `extension` (".profile") for its own.
std::string beside_image(const std::string& image_path, const std::string& extension);

// Takes the profile and the damage map beside the image at `image_path`
// into `setup`, where there are any. False with `why` when one is there and
// cannot be read or says something wrong.
bool find_setup_beside(const platform::FileSystem& files, const std::string& image_path,
                       DriveSetup& setup, std::string& why);

// A built-in profile by its name, else the profile file at `name`.
bool load_profile(const platform::FileSystem& files, const std::string& name, Profile& profile,
                  std::string& why);

// The damage map in the file at `path`: by its extension, C2 error pointers
// (".c2", 294 bytes a sector from LBA 0), eccsweep's report (".json"), or a
// map's text (anything else).
bool load_damage(const platform::FileSystem& files, const std::string& path, DamageMap& map,
                 std::string& why);

}  // namespace vdrive
