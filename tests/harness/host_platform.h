// What tests of the running system call by short names: os(), and the words
// they open files and devices with.
#pragma once

#include "host/host.h"
#include "platform/platform.h"

namespace harness::host_calls {

using platform::kGenericRead;
using platform::kGenericWrite;
using platform::kInvalidHandle;
using platform::kShareRead;
using platform::kShareWrite;

// The operating system with the image drive over it, as main() hands it to
// a program: a test on files, devices or libraries meets what a program
// would meet.
inline platform::Platform& os() {
    return host::platform();
}

}  // namespace harness::host_calls
