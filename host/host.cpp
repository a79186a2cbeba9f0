#include "host/host.h"

#include "vdrive/layer.h"

namespace host {

platform::Platform& platform() {
    static vdrive::ImageDriveLayer layer(platform::os(), platform::os_files());
    return layer;
}

}  // namespace host
