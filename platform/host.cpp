#include "platform/linux/linux_platform.h"

namespace platform {

Platform& host() {
    static linux_host::LinuxPlatform platform;
    return platform;
}

}  // namespace platform
