/*
 * Turns formula text into a tree of nodes by recursive descent, with one method per precedence
 * level: comparison calls concat, which calls additive, and so on down to primary. Nodes live in
 * the caller's array and link by index, first for the first child and next for its sibling.
 * Methods share the read position, the node count, the depth and a status; they return a node
 * index, or -1 on failure. Once the status is set it stays set, and callers check it before they
 * use an index.
 */
#include "parser.hpp"

#include "abi.hpp"
#include "functions.hpp"
#include "numeric.hpp"

namespace kf {
namespace {

// Bounds the recursion, and with it the native stack. A parenthesis costs two levels, one in
// group() and one in the expr() inside it, so 49 nested pairs around a number reach depth 99 and
// pass, and a fiftieth fails with P_TOO_BIG.
constexpr int kMaxDepth = 100;

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
inline bool is_word(char c) {
  // Bytes from 0x80 up are the parts of non-ASCII UTF-8 characters. The cast is needed because
  // plain char may be signed, and such bytes would then compare as negative.
  return is_alpha(c) || is_digit(c) || c == '_' || c == '.' || c == '\\' || (unsigned char)c >= 0x80;
}
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct Cell {
  int row, col;  // 0 when that part is absent
};

class Parser {
 public:
  Parser(const char* s, int n, Node* nodes, int cap) : s_(s), n_(n), nodes_(nodes), cap_(cap) {}

  ParseResult run() {
    if (n_ > 0 && s_[0] == '=') pos_ = 1;
    skip();
    int root = expr();
    skip();
    // An expression that ends before the text does is an error: "1 2" stops at the 2 and gives
    // P_SYNTAX, while a leftover bracket, brace or @ is reported as unsupported syntax.
    if (status_ == P_OK && pos_ != n_) {
      char c = s_[pos_];
      status_ = c == '[' || c == '{' || c == '@' ? P_UNSUPPORTED : P_SYNTAX;
    }
    return {status_, root, count_};
  }

 private:
  const char* s_;
  int n_;
  int pos_ = 0;
  Node* nodes_;
  int cap_;
  int count_ = 0;
  int status_ = P_OK;
  int depth_ = 0;

  bool failed() const { return status_ != P_OK; }
  int fail(int st) {
    // The first failure wins, so an outer level that fails in turn cannot hide the original cause.
    // Returning -1 lets callers write return fail(...).
    if (status_ == P_OK) status_ = st;
    return -1;
  }
  // Gives '\0' past the end, so lookahead needs no bounds test of its own.
  char peek(int k = 0) const { return pos_ + k < n_ ? s_[pos_ + k] : '\0'; }
  void skip() {
    while (pos_ < n_ && is_space(s_[pos_])) ++pos_;
  }

  int make(NodeType t) {
    // The array never grows, so indices and references to nodes stay valid while parsing goes on;
    // running out is a failure and not a reallocation.
    if (count_ >= cap_) return fail(P_TOO_BIG);
    Node& nd = nodes_[count_];
    nd.t = t;
    nd.op = 0;
    nd.fn = 0;
    nd.first = -1;
    nd.next = -1;
    nd.argc = 0;
    nd.num = 0;
    return count_++;
  }
  // The caller starts tail at -1 and passes the same variable each time, which makes appending
  // constant time and keeps the children in source order. A node has a single next link, so it can
  // sit in one child list only.
  void add_child(int parent, int child, int& tail) {
    if (tail < 0)
      nodes_[parent].first = child;
    else
      nodes_[tail].next = child;
    tail = child;
    nodes_[parent].argc++;
  }
  int unary_node(NodeType t, int child) {
    int n = make(t);
    if (n < 0) return n;
    nodes_[n].first = child;
    nodes_[n].argc = 1;
    return n;
  }
  int binary(unsigned char op, int l, int r) {
    int n = make(N_BIN);
    if (n < 0) return n;
    nodes_[n].op = op;
    nodes_[n].first = l;
    // The right operand keeps next = -1 from make() and so ends the list. Callers pass the result
    // back in as the next l, which makes chains group to the left: 1-2-3 becomes (1-2)-3.
    nodes_[l].next = r;
    nodes_[n].argc = 2;
    return n;
  }

  int expr() {
    if (++depth_ > kMaxDepth) return fail(P_TOO_BIG);
    int r = comparison();
    --depth_;
    return r;
  }

  int comparison() {
    int l = concat();
    for (;;) {
      if (failed()) return -1;
      skip();
      char c = peek(), d = peek(1);
      unsigned char op;
      int len = 1;
      // Two-character operators are tested before '<' and '>'. Otherwise "A1<=2" would take only
      // '<', and the '=' would reach primary() as the start of an operand and fail.
      if (c == '=')
        op = OP_EQ;
      else if (c == '<' && d == '>')
        op = OP_NE, len = 2;
      else if (c == '<' && d == '=')
        op = OP_LE, len = 2;
      else if (c == '>' && d == '=')
        op = OP_GE, len = 2;
      else if (c == '<')
        op = OP_LT;
      else if (c == '>')
        op = OP_GT;
      else
        return l;
      pos_ += len;
      int r = concat();
      if (failed()) return -1;
      l = binary(op, l, r);
    }
  }

  int concat() {
    int l = additive();
    for (;;) {
      if (failed()) return -1;
      skip();
      if (peek() != '&') return l;
      ++pos_;
      int r = additive();
      if (failed()) return -1;
      l = binary(OP_CAT, l, r);
    }
  }

  int additive() {
    int l = multiplicative();
    for (;;) {
      if (failed()) return -1;
      skip();
      char c = peek();
      if (c != '+' && c != '-') return l;
      ++pos_;
      int r = multiplicative();
      if (failed()) return -1;
      l = binary(c == '+' ? OP_ADD : OP_SUB, l, r);
    }
  }

  int multiplicative() {
    int l = power();
    for (;;) {
      if (failed()) return -1;
      skip();
      char c = peek();
      if (c != '*' && c != '/') return l;
      ++pos_;
      int r = power();
      if (failed()) return -1;
      l = binary(c == '*' ? OP_MUL : OP_DIV, l, r);
    }
  }

  // Left-associative, and below negation: -2^2 is 4 and 2^3^2 is 64.
  int power() {
    int l = percent();
    for (;;) {
      if (failed()) return -1;
      skip();
      if (peek() != '^') return l;
      ++pos_;
      int r = percent();
      if (failed()) return -1;
      l = binary(OP_POW, l, r);
    }
  }

  int percent() {
    // Signs are read first and '%' is applied afterwards, so -5% is (-5)%, and 2^50% raises 2 to
    // 50%. Repeated signs nest: 5%% wraps the node twice.
    int l = unary();
    for (;;) {
      if (failed()) return -1;
      skip();
      if (peek() != '%') return l;
      ++pos_;
      l = unary_node(N_PCT, l);
    }
  }

  int unary() {
    skip();
    char c = peek();
    if (c == '-' || c == '+') {
      ++pos_;
      // Signs recurse without passing through expr(), so they need their own count, or a long run
      // of '-' would escape the depth limit.
      if (++depth_ > kMaxDepth) return fail(P_TOO_BIG);
      int operand = unary();
      --depth_;
      if (failed()) return -1;
      return unary_node(c == '-' ? N_NEG : N_PLUS, operand);
    }
    return range();
  }

  int range() {
    int l = primary();
    for (;;) {
      if (failed()) return -1;
      skip();
      if (peek() != ':') return l;
      ++pos_;
      skip();
      int r = primary();
      if (failed()) return -1;
      Node& a = nodes_[l];
      Node& b = nodes_[r];
      // Two plain references on one sheet fold into the left node by widening its bounds: B3:A1
      // becomes rows 1 to 3, columns 1 to 2. Other operands, such as a function call that yields a
      // reference, get an N_RANGE node to be resolved at evaluation.
      if (a.t == N_REF && b.t == N_REF && same_sheet(a, b)) {
        if (b.ref.r1 < a.ref.r1) a.ref.r1 = b.ref.r1;
        if (b.ref.c1 < a.ref.c1) a.ref.c1 = b.ref.c1;
        if (b.ref.r2 > a.ref.r2) a.ref.r2 = b.ref.r2;
        if (b.ref.c2 > a.ref.c2) a.ref.c2 = b.ref.c2;
        --count_;  // r was the last node made
        continue;
      }
      int n = make(N_RANGE);
      if (n < 0) return -1;
      nodes_[n].first = l;
      nodes_[l].next = r;
      nodes_[n].argc = 2;
      l = n;
    }
  }

  bool same_sheet(const Node& a, const Node& b) const {
    // Only the right side may inherit a sheet. In A1:Sheet1!B2 the lengths differ, so the pair is
    // not merged and stays an N_RANGE.
    if (b.ref.slen == 0) return true;  // B2 in Sheet1!A1:B2
    if (a.ref.slen != b.ref.slen) return false;
    for (int i = 0; i < a.ref.slen; ++i)
      if (upper(s_[a.ref.soff + i]) != upper(s_[b.ref.soff + i])) return false;
    return true;
  }

  int primary() {
    skip();
    if (pos_ >= n_) return fail(P_SYNTAX);
    char c = peek();
    if (c == '(') return group();
    if (c == '"') return string();
    if (c == '#') return error_literal();
    if (c == '\'') return quoted_sheet_ref();
    if (c == '{' || c == '[' || c == '@') return fail(P_UNSUPPORTED);
    if (is_digit(c) || c == '.' || c == '$' || is_word(c)) return word();
    return fail(P_SYNTAX);
  }

  int group() {
    ++pos_;  // (
    if (++depth_ > kMaxDepth) return fail(P_TOO_BIG);
    int first = expr();
    if (failed()) return -1;
    skip();
    if (peek() == ')') {
      ++pos_;
      --depth_;
      return unary_node(N_PAREN, first);
    }
    // No closing bracket after the first expression means a list such as (A1,B2). The union node
    // is made after its first child, so a parent's index may be higher than its child's; follow
    // the links and not the array order.
    int u = make(N_UNION);
    if (u < 0) return -1;
    int tail = -1;
    add_child(u, first, tail);
    while (peek() == ',') {
      ++pos_;
      int m = expr();
      if (failed()) return -1;
      add_child(u, m, tail);
      skip();
    }
    if (peek() != ')') return fail(P_SYNTAX);
    ++pos_;
    --depth_;
    return u;
  }

  int string() {
    int start = ++pos_;
    for (;;) {
      if (pos_ >= n_) return fail(P_SYNTAX);
      if (s_[pos_] == '"') {
        if (peek(1) == '"') {
          pos_ += 2;
          continue;
        }
        break;
      }
      ++pos_;
    }
    int n = make(N_STR);
    if (n < 0) return -1;
    // Offset and length cover the raw text between the outer quotes, with doubled quotes still in
    // place: "a""b" is stored with length 4, and whoever reads the node has to collapse the pair.
    nodes_[n].s.off = start;
    nodes_[n].s.len = pos_ - start;
    ++pos_;  // closing quote
    return n;
  }

  int error_literal() {
    static const struct {
      const char* text;
      int kind;
    } kErrors[] = {
        {"#DIV/0!", E_DIV0},  {"#VALUE!", E_VALUE},         {"#NAME?", E_NAME},  {"#REF!", E_REF},
        {"#CYCLE!", E_CYCLE}, {"#NUM!", E_NUM},             {"#LIMIT!", E_LIMIT}, {"#N/A", E_NA},
        {"#UNSUPPORTED!", E_UNSUPPORTED}, {"#SPILL!", E_SPILL}, {"#CALC!", E_CALC}, {"#NULL!", E_VALUE},
    };
    // No entry is a prefix of another, so their order does not matter; a new one should keep that
    // true, because the first full match wins.
    for (const auto& e : kErrors) {
      int i = 0;
      while (e.text[i] && pos_ + i < n_ && upper(s_[pos_ + i]) == e.text[i]) ++i;
      if (e.text[i] == '\0') {
        pos_ += i;
        int n = make(N_ERR);
        if (n < 0) return -1;
        nodes_[n].op = (unsigned char)e.kind;
        return n;
      }
    }
    return fail(P_SYNTAX);
  }

  int quoted_sheet_ref() {
    int start = ++pos_;
    for (;;) {
      if (pos_ >= n_) return fail(P_SYNTAX);
      if (s_[pos_] == '\'') {
        if (peek(1) == '\'') {
          pos_ += 2;
          continue;
        }
        break;
      }
      ++pos_;
    }
    int len = pos_ - start;
    ++pos_;
    // An empty name is refused because a sheet length of 0 marks a reference without a sheet.
    if (peek() != '!' || len == 0) return fail(P_SYNTAX);
    ++pos_;
    return area_after_sheet(start, len);
  }

  // After "Sheet!": a cell, a column range, a row range, or #REF!.
  int area_after_sheet(int soff, int slen) {
    // ref_node() stores the length in a short, which could not hold more.
    if (slen > 32767) return fail(P_UNSUPPORTED);
    if (peek() == '#') {
      int n = error_literal();
      if (n >= 0 && nodes_[n].op != E_REF) return fail(P_SYNTAX);
      return n;
    }
    int save = pos_;
    int n = area(soff, slen);
    // area() reports "not a reference" as a bare -1. After a sheet name nothing else is allowed,
    // so it becomes a syntax error here, while a status already set, such as P_TOO_BIG, is kept.
    if (n < 0 && !failed()) {
      pos_ = save;
      return fail(P_SYNTAX);
    }
    return n;
  }

  // Reads "[$]LETTERS" into *col; returns characters read (0: none).
  int read_col(int at, int* col) const {
    int i = at;
    if (i < n_ && s_[i] == '$') ++i;
    int start = i, v = 0;
    // Letters are base-26 digits from 1 to 26, so AB is 1 * 26 + 2 = 28. A fourth letter is read
    // only to show that the word is too long for a column.
    while (i < n_ && is_alpha(s_[i]) && i - start < 4) {
      v = v * 26 + (upper(s_[i]) - 'A' + 1);
      ++i;
    }
    if (i == start || i - start > 3 || v > kMaxCol) return 0;
    *col = v;
    return i - at;
  }
  int read_row(int at, int* row) const {
    int i = at;
    if (i < n_ && s_[i] == '$') ++i;
    int start = i;
    long long v = 0;
    while (i < n_ && is_digit(s_[i]) && i - start < 8) {
      v = v * 10 + (s_[i] - '0');
      ++i;
    }
    // Rows count from 1, so A0 is no cell and word() goes on to treat it as a name.
    if (i == start || v < 1 || v > kMaxRow) return 0;
    *row = int(v);
    return i - at;
  }

  // An area at pos_: A1, A1:B2 (joined later by range()), A:C or 1:3. Returns -1
  // without failing when the text is no reference.
  int area(int soff, int slen) {
    int col = 0, row = 0;
    int lc = read_col(pos_, &col);
    if (lc) {
      int lr = read_row(pos_ + lc, &row);
      // The text must end here to be a cell: in BIN2DEC the D after BIN2 rules it out, and a '('
      // means a function name such as LOG10.
      if (lr && !is_word(at(pos_ + lc + lr)) && at(pos_ + lc + lr) != '(') {
        pos_ += lc + lr;
        return ref_node(soff, slen, row, col, row, col);
      }
      // Column range A:C
      if (!lr && at(pos_ + lc) == ':') {
        int col2 = 0;
        int lc2 = read_col(pos_ + lc + 1, &col2);
        if (lc2 && !is_word(at(pos_ + lc + 1 + lc2)) && !is_digit(at(pos_ + lc + 1 + lc2))) {
          pos_ += lc + 1 + lc2;
          // A whole column is stored as rows 1 to kMaxRow. min and max put C:A in order, since
          // range() relies on r1 <= r2 and c1 <= c2 when it widens bounds.
          return ref_node(soff, slen, 1, min(col, col2), kMaxRow, max(col, col2));
        }
      }
      return -1;
    }
    int lr = read_row(pos_, &row);
    // The colon is required, so a lone 12 falls through to number().
    if (lr && at(pos_ + lr) == ':') {
      int row2 = 0;
      int lr2 = read_row(pos_ + lr + 1, &row2);
      if (lr2 && !is_word(at(pos_ + lr + 1 + lr2))) {
        pos_ += lr + 1 + lr2;
        return ref_node(soff, slen, min(row, row2), 1, max(row, row2), kMaxCol);
      }
    }
    return -1;
  }
  char at(int i) const { return i < n_ ? s_[i] : '\0'; }
  static int min(int a, int b) { return a < b ? a : b; }
  static int max(int a, int b) { return a > b ? a : b; }

  int ref_node(int soff, int slen, int r1, int c1, int r2, int c2) {
    int n = make(N_REF);
    if (n < 0) return -1;
    Node& nd = nodes_[n];
    nd.ref.r1 = r1;
    nd.ref.c1 = c1;
    nd.ref.r2 = r2;
    nd.ref.c2 = c2;
    // The offset fits in a short because kernel_evaluate refuses formulas longer than
    // kMaxFormulaBytes, 2048; raising that limit past 32767 would break this.
    nd.ref.soff = short(soff);
    nd.ref.slen = short(slen);
    return n;
  }

  int word() {
    // References without a sheet name come first: A1, $A$1, A:A, 1:1.
    int r = area(0, 0);
    if (r >= 0 || failed()) return r;
    char c = peek();
    if (is_digit(c) || c == '.') {
      // A sheet name may begin with a digit: 2024!A1.
      int i = pos_;
      while (i < n_ && is_word(s_[i])) ++i;
      if (at(i) == '!') return sheet_word(i);
      return number();
    }
    if (c == '$') return fail(P_SYNTAX);
    int start = pos_;
    int i = pos_;
    while (i < n_ && is_word(s_[i])) ++i;
    int len = i - start;
    if (at(i) == '!') return sheet_word(i);
    int j = i;
    while (j < n_ && is_space(s_[j])) ++j;
    // The call test comes before the TRUE and FALSE test, so TRUE() becomes a function call and a
    // bare TRUE a boolean node.
    if (at(j) == '(') {
      pos_ = j + 1;
      return call(start, len);
    }
    pos_ = i;
    if (equals(start, len, "TRUE") || equals(start, len, "FALSE")) {
      int n = make(N_BOOL);
      if (n < 0) return -1;
      nodes_[n].num = len == 4 ? 1 : 0;
      return n;
    }
    int n = make(N_NAME);
    if (n < 0) return -1;
    nodes_[n].s.off = start;
    nodes_[n].s.len = len;
    return n;
  }

  int sheet_word(int bang) {
    int start = pos_;
    int len = bang - start;
    pos_ = bang + 1;
    return area_after_sheet(start, len);
  }

  bool equals(int start, int len, const char* w) const {
    int i = 0;
    for (; i < len; ++i)
      if (!w[i] || upper(s_[start + i]) != w[i]) return false;
    return w[i] == '\0';
  }

  int call(int start, int len) {
    // An unknown function does not stop the parse: the node keeps FN_NONE, and static_check()
    // later reports it as E_NAME.
    int fn = fn_lookup(s_ + start, len);
    int f = make(N_FUNC);
    if (f < 0) return -1;
    nodes_[f].fn = (unsigned short)fn;
    nodes_[f].s.off = start;
    nodes_[f].s.len = len;
    if (++depth_ > kMaxDepth) return fail(P_TOO_BIG);
    int tail = -1;
    skip();
    if (peek() == ')') {
      ++pos_;
      --depth_;
      return f;
    }
    for (;;) {
      skip();
      int a;
      // An empty place still counts as an argument: SUM(1,) has two and SUM(,) has two, whereas
      // SUM() returned above with none.
      if (peek() == ',' || peek() == ')') {
        a = make(N_MISSING);
      } else {
        a = expr();
      }
      if (failed()) return -1;
      add_child(f, a, tail);
      if (nodes_[f].argc > 255) return fail(P_SYNTAX);
      skip();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ')') {
        ++pos_;
        break;
      }
      return fail(P_SYNTAX);
    }
    --depth_;
    return f;
  }

  int number() {
    int start = pos_;
    unsigned long long m = 0;
    int digits = 0, exp10 = 0;
    bool any = false;
    while (is_digit(peek())) {
      any = true;
      // Nineteen digits always fit in 64 bits. Leading zeros are not counted, further integer
      // digits only raise the exponent, and further decimals are dropped. 12.5 gives m = 125 and
      // exp10 = -1.
      if (digits < 19) {
        m = m * 10 + unsigned(peek() - '0');
        if (m) ++digits;
      } else {
        ++exp10;
      }
      ++pos_;
    }
    if (peek() == '.') {
      ++pos_;
      while (is_digit(peek())) {
        any = true;
        if (digits < 19) {
          m = m * 10 + unsigned(peek() - '0');
          if (m) ++digits;
          --exp10;
        }
        ++pos_;
      }
    }
    if (!any) return fail(P_SYNTAX);
    if (peek() == 'e' || peek() == 'E') {
      int save = pos_;
      ++pos_;
      int sign = 1;
      if (peek() == '+' || peek() == '-') {
        if (peek() == '-') sign = -1;
        ++pos_;
      }
      if (!is_digit(peek())) {
        pos_ = save;
        return fail(P_SYNTAX);
      }
      int e = 0;
      while (is_digit(peek())) {
        // Stops growing once it reaches six digits, so a long exponent cannot overflow the int.
        if (e < 100000) e = e * 10 + (peek() - '0');
        ++pos_;
      }
      exp10 += sign * e;
    }
    if (is_word(peek())) return fail(P_SYNTAX);
    int n = make(N_NUM);
    if (n < 0) return -1;
    double v;
    if (m == 0) {
      v = 0;
    } else if (m <= (1ull << 53) && exp10 >= -22 && exp10 <= 22) {
      // Both m and the power of ten are exact doubles here, so the single operation rounds once
      // and gives the nearest double. Dividing matters: 0.1 is 1 / 10, whereas a stored 10^-1
      // would already be rounded.
      v = exp10 >= 0 ? double(m) * pow10(exp10) : double(m) / pow10(-exp10);
    } else {
      // Outside the exact range the host parses the literal.
      v = kf_number(kf_text(s_ + start, pos_ - start));
    }
    nodes_[n].num = v;
    return n;
  }
};

}  // namespace

// Nodes hold offsets into src and not copies, so src must outlive them. When the status is not
// P_OK, root may be -1 and the nodes are incomplete.
ParseResult parse(const char* src, int len, Node* nodes, int cap) {
  Parser p(src, len, nodes, cap);
  return p.run();
}

}  // namespace kf
