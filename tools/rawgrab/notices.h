// What rawgrab tells the user of the transport's notices: the device list on
// standard output, a bell between readiness probes, and error lines.
#pragma once

#include "transport/transport.h"

void print_notice(const transport::Notice& notice);
