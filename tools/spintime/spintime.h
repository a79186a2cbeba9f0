#pragma once

#include "platform/platform.h"

namespace spintime {

// The whole program on a given platform; returns the exit code.
int spintime_main(platform::Platform& platform, int argc, char** argv);

}  // namespace spintime
