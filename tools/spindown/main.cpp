#include "platform/platform.h"
#include "tools/spindown/spindown.h"

int main(int argc, char** argv) {
    return spindown::spindown_main(platform::host(), argc, argv);
}
