// The kernel's binary interface: value kinds and the functions it imports from
// the host (module "env"). Natively the same symbols are plain C functions that a
// test host defines.
#pragma once

namespace kf {

enum Kind : int {
  K_EMPTY = 0,
  K_NUM = 1,
  K_TEXT = 2,
  K_BOOL = 3,
  K_ARRAY = 4,
  E_DIV0 = 10,
  E_VALUE = 11,
  E_NAME = 12,
  E_REF = 13,
  E_CYCLE = 14,
  E_NUM = 15,
  E_LIMIT = 16,
  E_NA = 17,
  E_UNSUPPORTED = 18,
  E_SPILL = 19,
  E_CALC = 20,
};

constexpr int kAbiVersion = 3;

// Bits answered by the visibility import.
enum Visibility : int { V_FILTERED = 1, V_HIDDEN = 2, V_SUBTOTAL = 4, V_NO_SHEET = 8 };

// Modes of the array import.
enum ArrayMode : int { A_FILTER = 1, A_UNIQUE = 2, A_SORT = 3, A_LINE = 4, A_FILTER_CMP = 5 };

}  // namespace kf

#if defined(__wasm__)
#define KF_IMPORT(n) __attribute__((import_module("env"), import_name(#n)))
#define KF_EXPORT(n) __attribute__((export_name(#n)))
#else
#define KF_IMPORT(n)
#define KF_EXPORT(n)
#endif

extern "C" {
KF_IMPORT(cell) double kf_cell(const char* name, int len, int row, int col);
KF_IMPORT(cell_kind) int kf_cell_kind();
KF_IMPORT(visibility) int kf_visibility(const char* name, int len, int row, int col);
KF_IMPORT(text) double kf_text(const char* p, int len);
KF_IMPORT(number) double kf_number(double text_id);
KF_IMPORT(logical) int kf_logical(double text_id);
KF_IMPORT(compare) int kf_compare(double a, int ka, double b, int kb);
KF_IMPORT(match) int kf_match(double a, int ka, double b, int kb, int mode);
KF_IMPORT(concat) double kf_concat(double a, int ka, double b, int kb);
KF_IMPORT(scalar)
double kf_scalar(int id, double a1, int k1, double a2, int k2, double a3, int k3, double a4, int k4,
                 double a5, int k5, double a6, int k6, int argc);
KF_IMPORT(sequence)
double kf_sequence(double rows, int kr, double cols, int kc, double start, int ks, double step, int kt,
                   int argc);
KF_IMPORT(array)
double kf_array(int mode, const char* n1, int l1, int r1, int c1, int h1, int w1, const char* n2, int l2,
                int r2, int c2, int h2, int w2, double x, int kx, double y, int ky, double z, int kz);
KF_IMPORT(pow) double kf_pow(double x, double y);
}
