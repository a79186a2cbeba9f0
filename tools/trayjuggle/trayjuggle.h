#pragma once

#include "platform/platform.h"

namespace trayjuggle {

// The whole program on a given platform; returns the exit code.
int trayjuggle_main(platform::Platform& platform, int argc, char** argv);

}  // namespace trayjuggle
