// The piece of the miniport identify request that needs no device: what a
// port name means.
#pragma once

#include <cstdint>

namespace platform::linux_host {

// The port number of "\\.\ScsiN:" (the prefix in any case), or -1 when the
// name has another form.
int scsi_port_number(const char* name);

}  // namespace platform::linux_host
