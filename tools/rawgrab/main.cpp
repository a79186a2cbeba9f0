#include "host/host.h"
#include "tools/rawgrab/rawgrab.h"

int main(int argc, char** argv) {
    return rawgrab_main(host::platform(), argc, argv);
}
