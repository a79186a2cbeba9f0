#include "platform/platform.h"
#include "tools/spindown/spindown.h"

// Port output has nothing to do with drives: the bare OS is enough.
int main(int argc, char** argv) {
    return spindown::spindown_main(platform::os(), argc, argv);
}
