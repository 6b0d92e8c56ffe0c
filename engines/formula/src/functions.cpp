/*
 * Holds the function table, indexed by id, and finds an id by name with a linear scan after
 * cutting one known prefix. Rows follow the order of enum Fn, with blank rows at FN_NONE and
 * FN_SCALAR_BASE.
 */
#include "functions.hpp"

namespace kf {
namespace {

constexpr FnInfo kTable[FN_END] = {
    {"", 0, 0, 0},
#define KF_X(id, name, lo, hi, fl) {name, lo, hi, fl},
    KF_OWN_FUNCTIONS(KF_X)
#undef KF_X
    {"", 0, 0, 0},
#define KF_X(id, name, lo, hi) {name, lo, hi, F_ELEM},
    KF_SCALAR_FUNCTIONS(KF_X)
#undef KF_X
};

inline char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

bool prefix(const char* s, int len, const char* p) {
  int i = 0;
  for (; p[i]; ++i)
    if (i >= len || upper(s[i]) != p[i]) return false;
  return true;
}

}  // namespace

const FnInfo& fn_info(int fn) { return kTable[fn > 0 && fn < FN_END ? fn : 0]; }

int fn_lookup(const char* name, int len) {
  // Files written by newer spreadsheet versions tag late additions.
  static const char* const kPrefixes[] = {"_XLFN._XLWS.", "_XLFN.", "_XLWS."};
  // The longest prefix comes first because the loop stops at the first match: trying "_XLFN."
  // first would turn "_xlfn._xlws.SORT" into "_xlws.SORT", which matches no row.
  for (const char* p : kPrefixes) {
    if (prefix(name, len, p)) {
      int k = 0;
      while (p[k]) ++k;
      name += k;
      len -= k;
      break;
    }
  }
  for (int fn = 1; fn < FN_END; ++fn) {
    const char* t = kTable[fn].name;
    if (upper(name[0]) != t[0]) continue;
    int i = 0;
    while (i < len && t[i] && upper(name[i]) == t[i]) ++i;
    if (i == len && t[i] == '\0') return fn;
  }
  return FN_NONE;
}

}  // namespace kf
