// What the file seam of every system does alike, through the standard
// library: opening a file for reading, listing a folder, a path's canonical
// form. Each system adds how it looks at a path (status).
#pragma once

#include "platform/file_system.h"

namespace platform {

class SystemFiles : public FileSystem {
  public:
    std::unique_ptr<FileReader> open(const std::string& path) const override;
    std::vector<std::string> entries(const std::string& folder) const override;
    std::string canonical(const std::string& path) const override;
};

}  // namespace platform
