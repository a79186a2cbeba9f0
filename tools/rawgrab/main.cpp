#include "tools/rawgrab/rawgrab.h"

int main(int argc, char** argv) {
    return rawgrab_main(platform::host(), argc, argv);
}
