#include "host/host.h"
#include "platform/platform.h"
#include "tools/spintime/spintime.h"

int main(int argc, char** argv) {
    return spintime::spintime_main(host::platform(), argc, argv);
}
