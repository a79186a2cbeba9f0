#include "platform/platform.h"
#include "tools/idescan/idescan.h"

int main(int argc, char** argv) {
    return idescan::idescan_main(platform::host(), argc, argv);
}
