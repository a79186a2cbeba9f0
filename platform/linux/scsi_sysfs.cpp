#include "platform/linux/scsi_sysfs.h"

#include <filesystem>
#include <system_error>

namespace platform::linux_host {

namespace fs = std::filesystem;

namespace {

fs::path host_class(const SystemLayout& layout) {
    return fs::path(layout.sysfs) / "class" / "scsi_host";
}

}  // namespace

int count_scsi_hosts(const SystemLayout& layout) {
    std::error_code error;
    int count = 0;
    for (fs::directory_iterator it(host_class(layout), error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().filename().string().rfind("host", 0) == 0) ++count;
    }
    return count;
}

bool scsi_host_present(const SystemLayout& layout, int host) {
    std::error_code error;
    return fs::exists(host_class(layout) / ("host" + std::to_string(host)), error);
}

std::string generic_device(const SystemLayout& layout, int host, int channel, int target, int lun) {
    std::string address = std::to_string(host) + ":" + std::to_string(channel) + ":" +
                          std::to_string(target) + ":" + std::to_string(lun);
    fs::path device = fs::path(layout.sysfs) / "class" / "scsi_device" / address / "device";
    std::error_code error;
    // Kernels list the node in a scsi_generic directory; old ones link it as
    // "generic".
    for (fs::directory_iterator it(device / "scsi_generic", error), end; !error && it != end;
         it.increment(error)) {
        return (fs::path(layout.dev) / it->path().filename()).string();
    }
    fs::path link = fs::read_symlink(device / "generic", error);
    if (!error) return (fs::path(layout.dev) / link.filename()).string();
    return {};
}

}  // namespace platform::linux_host
