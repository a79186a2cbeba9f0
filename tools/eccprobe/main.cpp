#include "host/host.h"
#include "platform/platform.h"
#include "tools/eccprobe/eccprobe.h"

int main(int argc, char** argv) {
    return eccprobe::eccprobe_main(host::platform(), argc, argv);
}
