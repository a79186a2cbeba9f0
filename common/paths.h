// Path arithmetic on names alone, as the system writes paths: nothing here
// looks at a disk.
#pragma once

#include <string>

namespace cdkit {

// "a/b" for "a/b/c.bin"; "" for a bare name.
std::string parent_folder(const std::string& path);
// "c.bin" for "a/b/c.bin".
std::string file_name(const std::string& path);
// ".bin" for "a/b/c.bin"; "" for none.
std::string extension_of(const std::string& path);
// `path` with its extension replaced by `extension` (".sub", or "" for none).
std::string with_extension(const std::string& path, const std::string& extension);
// `name` inside `folder`; `folder` "" leaves `name` as it is.
std::string join_path(const std::string& folder, const std::string& name);
// Whether `path` is `folder` or inside it, part by part: both as a
// canonical path gives them.
bool path_within(const std::string& folder, const std::string& path);

}  // namespace cdkit
