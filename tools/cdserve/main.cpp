#include "tools/cdserve/cdserve.h"

int main(int argc, char** argv) {
    return cdserve::cdserve_main(argc, argv);
}
