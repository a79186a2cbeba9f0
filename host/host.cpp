#include "host/host.h"

#include "vdrive/layer.h"

namespace host {

platform::Platform& platform() {
    static vdrive::ImageDriveLayer layer(platform::os());
    return layer;
}

}  // namespace host
