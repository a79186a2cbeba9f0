#pragma once

#include "platform/platform.h"

namespace eccprobe {

// The whole program on a given platform; returns the exit code.
int eccprobe_main(platform::Platform& platform, int argc, char** argv);

}  // namespace eccprobe
