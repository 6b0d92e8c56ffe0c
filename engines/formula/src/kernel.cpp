// The module's exports. Each call copies its formula onto the stack and parses
// it before any import runs, so the host may reuse its text area freely and
// evaluations may nest through the cell import.
#include "kernel.hpp"

#include "eval.hpp"

namespace kf {

Val top_level_area(Ev& ev, const Area& a);

namespace {

int g_last_kind = K_EMPTY;  // only read back by kind(), after the outermost call returned

int status_kind(int status) { return status == P_TOO_BIG ? E_LIMIT : E_UNSUPPORTED; }

Val top(Ev& ev, int root) {
  Arg a;
  ev.arg(root, kNoElem, a);
  if (a.n == 0) return a.v;
  if (a.n > 1) return err(E_VALUE);
  const Area& r = a.a[0];
  if (r.r1 == r.r2 && r.c1 == r.c2) return ev.read(r, r.r1, r.c1);
  return top_level_area(ev, r);
}

// Problems visible without evaluating: unknown names, argument counts, and
// references too large for the function that walks them.
int static_check(const Ev& ev, int i, bool walking) {
  const Node& n = ev.node(i);
  switch (n.t) {
    case N_NAME:
      return E_NAME;
    case N_REF: {
      Area a = ev.area_of(n);
      return walking && a.cells() > kRangeLimit ? E_LIMIT : 0;
    }
    case N_FUNC: {
      if (n.fn == FN_NONE) return E_NAME;
      const FnInfo& info = fn_info(n.fn);
      if (n.argc < info.min_args || n.argc > info.max_args) return E_VALUE;
      int k = 0, worst = 0;
      for (int c = n.first; c >= 0; c = ev.node(c).next, ++k) {
        bool w = (info.flags & F_ITER) || ((info.flags & F_ELEM) && walking);
        if (n.fn == FN_INDEX) w = false;
        int e = static_check(ev, c, w);
        if (e == E_NAME) return e;
        if (e && !worst) worst = e;
      }
      return worst;
    }
    default: {
      int worst = 0;
      for (int c = n.first; c >= 0; c = ev.node(c).next) {
        int e = static_check(ev, c, walking);
        if (e == E_NAME) return e;
        if (e && !worst) worst = e;
      }
      return worst;
    }
  }
}

}  // namespace

double kernel_evaluate(const char* text, int len, bool validate) {
  if (len > 0 && text[0] == '=') ++text, --len;
  if (len < 0 || len > kMaxFormulaBytes) {
    g_last_kind = E_LIMIT;
    return 0;
  }
  // Nodes: at most one per character outside text literals, one per literal.
  int nodes_needed = 2;
  for (int i = 0; i < len; ++i) {
    char ch = text[i];
    if (ch == '"') {
      ++nodes_needed;
      for (++i; i < len; ++i)
        if (text[i] == '"' && !(i + 1 < len && text[i + 1] == '"')) break;
        else if (text[i] == '"') ++i;
    } else if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') {
      ++nodes_needed;
    }
  }
  long long need = len + 1 + (long long)nodes_needed * sizeof(Node);
  {
    Ev probe(text, nullptr, validate);
    if (!probe.room_for(need)) {
      g_last_kind = E_LIMIT;
      return 0;
    }
  }
  char* copy = static_cast<char*>(__builtin_alloca(len + 1));
  __builtin_memcpy(copy, text, len);
  copy[len] = 0;
  Node* nodes = static_cast<Node*>(__builtin_alloca(sizeof(Node) * nodes_needed));
  ParseResult pr = parse(copy, len, nodes, nodes_needed);
  if (pr.status != P_OK) {
    g_last_kind = status_kind(pr.status);
    return 0;
  }
  Ev ev(copy, nodes, validate);
  if (validate) {
    int e = static_check(ev, pr.root, false);
    if (e) {
      g_last_kind = e;
      return 0;
    }
  }
  Val v = top(ev, pr.root);
  if (validate) {
    // Evaluated against zero cells, only problems of the formula itself count.
    int k = v.k;
    g_last_kind = k == E_DIV0 || k == E_NAME || k == E_LIMIT || k == E_UNSUPPORTED ? k : K_EMPTY;
    return 0;
  }
  g_last_kind = v.k;
  return v.v;
}

int kernel_last_kind() { return g_last_kind; }

}  // namespace kf

extern "C" {

KF_EXPORT(evaluate) double evaluate(const char* text, int len) { return kf::kernel_evaluate(text, len, false); }

KF_EXPORT(kind) int kind() { return kf::kernel_last_kind(); }

KF_EXPORT(validate) int validate(const char* text, int len) {
  kf::kernel_evaluate(text, len, true);
  return kf::kernel_last_kind();
}

KF_EXPORT(abi_version) int abi_version() { return kf::kAbiVersion; }

}  // extern "C"
