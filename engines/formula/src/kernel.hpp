// Entry points of the formula kernel (exported from the WebAssembly module as
// evaluate, kind, validate and abi_version).
#pragma once

#include "abi.hpp"

namespace kf {

constexpr int kMaxFormulaBytes = 2048;

// Evaluates (or, with validate, checks against zero cells) one formula text.
double kernel_evaluate(const char* text, int len, bool validate);
int kernel_last_kind();

}  // namespace kf

extern "C" {
double evaluate(const char* text, int len);
int kind();
int validate(const char* text, int len);
int abi_version();
}
