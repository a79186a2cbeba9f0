#include "host/host.h"
#include "platform/platform.h"
#include "tools/blockpull/blockpull.h"

int main(int argc, char** argv) {
    return blockpull::blockpull_main(host::platform(), argc, argv);
}
