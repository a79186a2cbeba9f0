#include "platform/platform.h"
#include "tools/idescan/idescan.h"

// The SCSI ports are named, never images: the bare OS is enough.
int main(int argc, char** argv) {
    return idescan::idescan_main(platform::os(), argc, argv);
}
