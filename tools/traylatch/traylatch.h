#pragma once

#include "platform/platform.h"

namespace traylatch {

// The whole program on a given platform; returns the exit code.
int traylatch_main(platform::Platform& platform, int argc, char** argv);

}  // namespace traylatch
