#pragma once

#include "platform/platform.h"

namespace blockpull {

// The whole program on a given platform; returns the exit code.
int blockpull_main(platform::Platform& platform, int argc, char** argv);

}  // namespace blockpull
