// Dumps the first 150 raw sectors of a disc with their subchannel into
// sector.dat and sector.sub.
#pragma once

#include "platform/platform.h"

int rawgrab_main(platform::Platform& os, int argc, char** argv);
