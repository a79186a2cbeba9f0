#include "platform/platform.h"
#include "tools/spintime/spintime.h"

int main(int argc, char** argv) {
    return spintime::spintime_main(platform::host(), argc, argv);
}
