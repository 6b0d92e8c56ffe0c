/*
 * Passes the command line to kova::run and returns its result as the exit status.
 */
#include "lib/run.hpp"

int main(int argc, char** argv) { return kova::run(argc, argv); }
