#include "platform/platform.h"
#include "tools/eccprobe/eccprobe.h"

int main(int argc, char** argv) {
    return eccprobe::eccprobe_main(platform::host(), argc, argv);
}
