// The platform a program runs on: the operating system, with the image drive
// over it so that a disc image serves as a drive. Only a program's main binds
// it; everything below takes the platform it is given.
#pragma once

#include "platform/platform.h"

namespace host {

platform::Platform& platform();

}  // namespace host
