#pragma once

namespace kova {
// Starts the program; returns the process exit code.
int run(int argc, char** argv);
}
