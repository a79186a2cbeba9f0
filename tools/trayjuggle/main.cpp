#include "host/host.h"
#include "platform/platform.h"
#include "tools/trayjuggle/trayjuggle.h"

int main(int argc, char** argv) {
    return trayjuggle::trayjuggle_main(host::platform(), argc, argv);
}
