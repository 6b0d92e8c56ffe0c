// Formula text to a tree of nodes in a caller-provided array (the kernel keeps
// every node on its stack, so nested evaluations never share storage).
#pragma once

namespace kf {

constexpr int kMaxRow = 1048576;
constexpr int kMaxCol = 16384;

enum NodeType : unsigned char {
  N_NUM,      // num
  N_STR,      // s: literal text between the quotes, doubled quotes still doubled
  N_BOOL,     // num 1 or 0
  N_ERR,      // op: error kind
  N_REF,      // ref: one area, 1-based inclusive
  N_NAME,     // an identifier that is no function or reference
  N_MISSING,  // an empty argument
  N_NEG,      // unary minus of first
  N_PLUS,     // unary plus
  N_PCT,      // postfix %
  N_BIN,      // op: binary operator over first and its next
  N_RANGE,    // ':' between two reference expressions that could not be joined while parsing
  N_UNION,    // ',' inside parentheses: several areas
  N_PAREN,    // parentheses around one expression
  N_FUNC,     // fn: function id (FN_NONE for an unknown name), argc children
};

enum BinOp : unsigned char { OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_POW, OP_CAT, OP_EQ, OP_NE, OP_LT, OP_GT, OP_LE, OP_GE };

struct Node {
  unsigned char t;
  unsigned char op;
  unsigned short fn;
  int first;  // first child, -1 when none
  int next;   // next sibling, -1 when none
  int argc;
  union {
    double num;
    struct {
      int off, len;
    } s;
    struct {
      int r1, c1, r2, c2;
      short soff, slen;  // sheet name in the source text; slen 0: the formula's own sheet
    } ref;
  };
};

enum ParseStatus : int { P_OK = 0, P_SYNTAX = 1, P_UNSUPPORTED = 2, P_TOO_BIG = 3 };

struct ParseResult {
  int status;
  int root;
  int count;
};

// Parses src[0..len) (with or without its leading '='). Needs at most len + 2 nodes.
ParseResult parse(const char* src, int len, Node* nodes, int cap);

}  // namespace kf
