// A pass-through request on a handle that names a regular file is meant for
// the drive emulated over that disc image. No emulated drive is attached yet,
// so such a request fails as on a file that no driver answers for.
#include "platform/linux/pass_through.h"

namespace platform::linux_host {

ScsiOutcome image_command(OpenDevice&, const ScsiCommand&) {
    return {};
}

}  // namespace platform::linux_host
