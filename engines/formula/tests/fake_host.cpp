/*
 * Answers the kernel's calls for cells, text, comparison and array work from one global Host that
 * the tests fill. eval hands a formula to evaluate, which calls back into the kf_ functions; a
 * formula cell makes kf_cell call evaluate again, with depth and in_progress bounding that
 * recursion. Text crosses the boundary as an index into host.texts held in a double, so an id is
 * good until that table is cleared. Cell, scalar and array results leave their kind in last_kind,
 * which has to be read before the next such call replaces it.
 */
#include "fake_host.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <strings.h>

#include "abi.hpp"
#include "kernel.hpp"

namespace fake {

Host host;

namespace {

int last_kind = 0;
int depth = 0;
std::set<std::tuple<std::string, int, int>> in_progress;

// Row comes before column in the key: "Data!B12" gives {"Data", 12, 2}. Column letters are base 26
// with A as 1, so "AB" is 1*26 + 2 = 28.
std::tuple<std::string, int, int> key(const std::string& ref) {
  std::string sheet = "Sheet1", cell = ref;
  auto bang = ref.find('!');
  if (bang != std::string::npos) {
    sheet = ref.substr(0, bang);
    cell = ref.substr(bang + 1);
  }
  int col = 0;
  size_t i = 0;
  while (i < cell.size() && isalpha((unsigned char)cell[i])) col = col * 26 + (toupper(cell[i++]) - 'A' + 1);
  return {sheet, atoi(cell.c_str() + i), col};
}

std::string sheet_name(const char* p, int len) {
  if (len == 0) return "Sheet1";
  std::string s;
  for (int i = 0; i < len; ++i) {
    s += p[i];
    if (p[i] == '\'' && i + 1 < len && p[i + 1] == '\'') ++i;
  }
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) c = char(toupper((unsigned char)c));
  return s;
}

std::string text_of(double v, int k) {
  if (k == kf::K_TEXT) return host.texts[size_t(v)];
  if (k == kf::K_BOOL) return v ? "TRUE" : "FALSE";
  if (k == kf::K_EMPTY) return "";
  char buf[64];
  snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// The whole of s must match. '*' first tries to match nothing, then takes one character of s at a
// time: for "a*c" against "abbc" it tries "c" on "bbc", "bc" and at last "c".
bool wildcard(const char* p, const char* s) {
  if (!*p) return !*s;
  if (*p == '*') return wildcard(p + 1, s) || (*s && wildcard(p, s + 1));
  if (!*s) return false;
  if (*p == '?' || toupper((unsigned char)*p) == toupper((unsigned char)*s)) return wildcard(p + 1, s + 1);
  return false;
}

int rank_of(int k) { return k == kf::K_NUM ? 0 : k == kf::K_TEXT ? 1 : 2; }

}  // namespace

// The sheets list stays, and so do depth and in_progress, which kf_cell restores itself. Text ids
// handed out earlier are invalid afterwards.
void Host::reset() {
  values.clear();
  formulas.clear();
  visibility.clear();
  texts.clear();
  cell_reads = 0;
  max_depth = 0;
  scalar_calls.clear();
  array_calls.clear();
}
void Host::set(const std::string& ref, double v) { values[key(ref)] = {v, kf::K_NUM}; }
void Host::set_text(const std::string& ref, const std::string& s) { values[key(ref)] = {text_id(s), kf::K_TEXT}; }
void Host::set_bool(const std::string& ref, bool b) { values[key(ref)] = {b ? 1.0 : 0.0, kf::K_BOOL}; }
void Host::set_error(const std::string& ref, int kind) { values[key(ref)] = {0, kind}; }
void Host::set_formula(const std::string& ref, const std::string& f) { formulas[key(ref)] = f; }
// Equal strings get separate ids, so texts must be compared by content and not by id.
double Host::text_id(const std::string& s) {
  texts.push_back(s);
  return double(texts.size() - 1);
}

Result eval(const std::string& formula) {
  double v = evaluate(formula.data(), int(formula.size()));
  int k = kind();
  Result r{v, k, ""};
  if (k == kf::K_TEXT) r.text = host.texts[size_t(v)];
  return r;
}

int check(const std::string& formula) { return validate(formula.data(), int(formula.size())); }

}  // namespace fake

using namespace fake;

extern "C" {

double kf_cell(const char* name, int len, int row, int col) {
  ++host.cell_reads;
  auto k = std::make_tuple(sheet_name(name, len), row, col);
  // Checked before the cell lookup, so a cell on an unknown sheet is E_REF and not merely empty.
  if (std::find(host.sheets.begin(), host.sheets.end(), std::get<0>(k)) == host.sheets.end()) {
    last_kind = kf::E_REF;
    return 0;
  }
  auto f = host.formulas.find(k);
  if (f != host.formulas.end()) {
    // Comes before the depth check, so a cell already being evaluated reports a cycle even at the
    // deepest level.
    if (in_progress.count(k)) {
      last_kind = kf::E_CYCLE;
      return 0;
    }
    // Eighty nested formula cells fit; the eighty-first gets E_LIMIT. The formula passed to eval
    // is not counted.
    if (depth >= 80) {
      last_kind = kf::E_LIMIT;
      return 0;
    }
    in_progress.insert(k);
    ++depth;
    if (depth > host.max_depth) host.max_depth = depth;
    // The host writes nested formula text into a buffer of its own.
    std::string text = f->second;
    double v = evaluate(text.data(), int(text.size()));
    int kd = kind();
    --depth;
    in_progress.erase(k);
    // Set last, because nested kf_cell calls have overwritten it. A formula that yields an empty
    // cell reads as the number 0, while a cell without content stays K_EMPTY.
    last_kind = kd == kf::K_EMPTY ? kf::K_NUM : kd;
    return v;
  }
  auto it = host.values.find(k);
  if (it == host.values.end()) {
    last_kind = kf::K_EMPTY;
    return 0;
  }
  last_kind = it->second.k;
  return it->second.v;
}

int kf_cell_kind() { return last_kind; }

int kf_visibility(const char* name, int len, int row, int col) {
  auto it = host.visibility.find(std::make_tuple(sheet_name(name, len), row, col));
  return it == host.visibility.end() ? 0 : it->second;
}

double kf_text(const char* p, int len) {
  std::string s;
  for (int i = 0; i < len; ++i) {
    s += p[i];
    if (p[i] == '"' && i + 1 < len && p[i + 1] == '"') ++i;
  }
  return host.text_id(s);
}

double kf_number(double id) {
  std::string s = host.texts[size_t(id)];
  std::string t;
  for (char c : s)
    if (c != ',' && c != ' ') t += c;
  // Must come before back(), which is undefined on an empty string.
  if (t.empty()) return NAN;
  bool pct = t.back() == '%';
  if (pct) t.pop_back();
  char* end = nullptr;
  double v = strtod(t.c_str(), &end);
  if (end == t.c_str() || *end) return NAN;
  return pct ? v / 100 : v;
}

int kf_logical(double id) {
  std::string s = upper(host.texts[size_t(id)]);
  return s == "TRUE" ? 1 : s == "FALSE" ? 0 : -1;
}

int kf_compare(double a, int ka, double b, int kb) {
  if (ka == kf::K_EMPTY && kb == kf::K_EMPTY) return 0;
  // An empty side takes the other side's kind, with value 0 or an empty text, so an empty cell
  // equals 0, "" and FALSE alike.
  if (ka == kf::K_EMPTY) {
    ka = kb;
    a = kb == kf::K_TEXT ? host.text_id("") : 0;
  }
  if (kb == kf::K_EMPTY) {
    kb = ka;
    b = ka == kf::K_TEXT ? host.text_id("") : 0;
  }
  if (ka != kb) return rank_of(ka) < rank_of(kb) ? -1 : 1;
  if (ka == kf::K_TEXT) {
    int c = strcasecmp(host.texts[size_t(a)].c_str(), host.texts[size_t(b)].c_str());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  return a < b ? -1 : a > b ? 1 : 0;
}

int kf_match(double a, int ka, double b, int kb, int mode) {
  if (mode != 0) return kf_compare(a, ka, b, kb) == 0;
  std::string crit = text_of(b, kb);
  std::string op;
  // Two-character operators come first; otherwise ">=5" would match ">" and leave "=5" as the
  // operand.
  for (const char* o : {"<>", ">=", "<=", "=", ">", "<"})
    if (crit.rfind(o, 0) == 0) {
      op = o;
      crit = crit.substr(op.size());
      break;
    }
  char* end = nullptr;
  double n = strtod(crit.c_str(), &end);
  // strtod also stops at the terminator of an empty string, so without the empty() test a bare "="
  // would compare with 0.
  bool numeric = !crit.empty() && end && !*end;
  int c;
  if (numeric) {
    // A cell that holds no number fails every numeric criterion except "<>".
    if (ka != kf::K_NUM) return op == "<>";
    c = a < n ? -1 : a > n ? 1 : 0;
  } else {
    std::string s = text_of(a, ka);
    bool eq = wildcard(crit.c_str(), s.c_str());
    if (op.empty() || op == "=") return eq;
    if (op == "<>") return !eq;
    // Ordering operators compare the text literally; wildcards count just for equality and "<>".
    c = strcasecmp(s.c_str(), crit.c_str());
  }
  if (op.empty() || op == "=") return c == 0;
  if (op == "<>") return c != 0;
  if (op == "<") return c < 0;
  if (op == ">") return c > 0;
  if (op == "<=") return c <= 0;
  return c >= 0;
}

double kf_concat(double a, int ka, double b, int kb) { return host.text_id(text_of(a, ka) + text_of(b, kb)); }

double kf_scalar(int id, double a1, int k1, double a2, int k2, double a3, int k3, double a4, int k4, double a5,
                 int k5, double a6, int k6, int argc) {
  host.scalar_calls.push_back(id);
  if (id == 1) {  // LEN
    last_kind = kf::K_NUM;
    return double(text_of(a1, k1).size());
  }
  if (id == 6) {  // UPPER
    last_kind = kf::K_TEXT;
    return host.text_id(upper(text_of(a1, k1)));
  }
  last_kind = kf::E_VALUE;
  return 0;
}

double kf_sequence(double rows, int, double cols, int, double, int, double, int, int argc) {
  last_kind = rows >= 1 ? kf::K_ARRAY : kf::E_VALUE;
  return 7;
}

double kf_array(int mode, const char* n1, int l1, int r1, int c1, int h1, int w1, const char* n2, int l2, int r2,
                int c2, int h2, int w2, double x, int kx, double y, int ky, double z, int kz) {
  // sheet2 stays empty when there is no second area; sheet_name would turn the zero length into
  // Sheet1.
  host.array_calls.push_back({mode, sheet_name(n1, l1), r1, c1, h1, w1, l2 || h2 ? sheet_name(n2, l2) : "", r2,
                              c2, h2, w2, {x, kx}, {y, ky}, {z, kz}});
  last_kind = kf::K_ARRAY;
  return double(host.array_calls.size());
}

double kf_pow(double x, double y) { return std::pow(x, y); }

}  // extern "C"
