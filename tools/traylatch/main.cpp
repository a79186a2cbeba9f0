#include "host/host.h"
#include "platform/platform.h"
#include "tools/traylatch/traylatch.h"

int main(int argc, char** argv) {
    return traylatch::traylatch_main(host::platform(), argc, argv);
}
