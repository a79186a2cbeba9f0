// The host platform: the operating system below, the image drive over it.
#include "vdrive/layer.h"

namespace platform {

Platform& host() {
    static vdrive::ImageDriveLayer layer(os(), os_files());
    return layer;
}

}  // namespace platform
