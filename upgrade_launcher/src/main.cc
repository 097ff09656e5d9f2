/*
 * Entry point: hands the arguments to run_launcher and returns its code.
 */
#include "upgrade/launcher.h"

int main(int argc, char** argv) { return upgrade::run_launcher(argc, argv); }
