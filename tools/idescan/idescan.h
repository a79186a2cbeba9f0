#pragma once

#include "platform/platform.h"

namespace idescan {

// The whole program on a given platform; returns the exit code.
int idescan_main(platform::Platform& platform, int argc, char** argv);

}  // namespace idescan
