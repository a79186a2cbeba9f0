#pragma once

#include "platform/platform.h"

namespace spindown {

// The whole program on a given platform; returns the exit code.
int spindown_main(platform::Platform& platform, int argc, char** argv);

}  // namespace spindown
