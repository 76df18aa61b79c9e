// The shipped tarvos command: no test hook is installed.
#include "host/cli/tarvos_main.h"

int main(int argc, char** argv) { return host::run_tarvos(argc, argv); }
