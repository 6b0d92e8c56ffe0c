// Parse trees rendered as s-expressions: precedence, references, unions,
// literals and the failures the kernel reports as unsupported or too big.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "functions.hpp"
#include "parser.hpp"

namespace {

using namespace kf;

// Indexed by the op of an N_BIN node, so the order must match the operator numbers the parser
// stores.
const char* kOps[] = {"+", "-", "*", "/", "^", "&", "=", "<>", "<", ">", "<=", ">="};

// Children form a list of indexes into nd: first leads to the first child, next to its sibling,
// and a negative index ends the list. Strings, names and sheet names are offsets into src, so src
// must be the same text that was parsed.
std::string dump(const std::string& src, const std::vector<Node>& nd, int i) {
  const Node& n = nd[i];
  auto kids = [&](std::string head) {
    for (int c = n.first; c >= 0; c = nd[c].next) head += " " + dump(src, nd, c);
    return "(" + head + ")";
  };
  switch (n.t) {
    case N_NUM: {
      char b[32];
      snprintf(b, sizeof b, "%.17g", n.num);
      return b;
    }
    // The slice is the raw source text, so a doubled quote inside a literal stays doubled in the
    // expected trees.
    case N_STR: return "\"" + src.substr(n.s.off, n.s.len) + "\"";
    case N_BOOL: return n.num ? "TRUE" : "FALSE";
    case N_ERR: return "#" + std::to_string(n.op);
    case N_REF: {
      // A zero slen means the reference names no sheet. The slice leaves out the outer apostrophes
      // but keeps doubled ones, so 'it''s'!A1 shows [it''s].
      std::string s = n.ref.slen ? "[" + src.substr(n.ref.soff, n.ref.slen) + "]" : "";
      return s + "R" + std::to_string(n.ref.r1) + "C" + std::to_string(n.ref.c1) + ":R" +
             std::to_string(n.ref.r2) + "C" + std::to_string(n.ref.c2);
    }
    case N_NAME: return "name:" + src.substr(n.s.off, n.s.len);
    case N_MISSING: return "_";
    case N_NEG: return kids("neg");
    case N_PLUS: return kids("pos");
    case N_PCT: return kids("%");
    case N_BIN: return kids(kOps[n.op]);
    case N_RANGE: return kids(":");
    case N_UNION: return kids("union");
    case N_PAREN: return kids("paren");
    // A zero fn marks a function name the parser does not know; the call still parses and keeps
    // its arguments.
    case N_FUNC: return kids(n.fn ? fn_info(n.fn).name : "?");
  }
  return "?";
}

// Parses f into a node array two longer than the text and renders it from the root. A failure
// gives "error" plus the status number, so a mismatch in the tables below shows why the parse
// failed.
std::string tree(const std::string& f, int* status = nullptr) {
  std::vector<Node> nodes(f.size() + 2);
  ParseResult r = parse(f.data(), int(f.size()), nodes.data(), int(nodes.size()));
  if (status) *status = r.status;
  if (r.status != P_OK) return "error" + std::to_string(r.status);
  return dump(f, nodes, r.root);
}

TEST(Parser, PrecedenceAndAssociativity) {
  // Two rules here differ from common mathematical notation: the minus sign binds tighter than ^,
  // so -2^2 is (-2)^2, and ^ groups from the left, so 2^3^2 is 8^2 = 64 and not 2^9 = 512.
  const std::pair<const char*, const char*> cases[] = {
      {"=1+2*3", "(+ 1 (* 2 3))"},
      {"=(1+2)*3", "(* (paren (+ 1 2)) 3)"},
      {"=-2^2", "(^ (neg 2) 2)"},
      {"=2^3^2", "(^ (^ 2 3) 2)"},
      {"=2^-1", "(^ 2 (neg 1))"},
      {"=50%*2", "(* (% 50) 2)"},
      {"=1+2&3", "(& (+ 1 2) 3)"},
      {"=1&2=12", "(= (& 1 2) 12)"},
      {"=1<>2", "(<> 1 2)"},
      {"=1 <= 2", "(<= 1 2)"},
      {"= 1 - - 2", "(- 1 (neg 2))"},
      {"=+A1", "(pos R1C1:R1C1)"},
      {"1+1", "(+ 1 1)"},
  };
  for (auto& [f, want] : cases) EXPECT_EQ(tree(f), want) << f;
}

TEST(Parser, References) {
  // Corners come out sorted, so B3:A1 equals A1:B3, and whole columns or rows span the full grid
  // of 1048576 rows by 16384 columns. XFD is 24*676 + 6*26 + 4 = 16384, the last column, so XFE1
  // falls back to a name. LOG10 without parentheses is a cell: 12*676 + 15*26 + 7 = 8509.
  const std::pair<const char*, const char*> cases[] = {
      {"=A1", "R1C1:R1C1"},
      {"=$B$2:c3", "R2C2:R3C3"},
      {"=B3:A1", "R1C1:R3C2"},
      {"=A:C", "R1C1:R1048576C3"},
      {"=$2:$4", "R2C1:R4C16384"},
      {"=XFD1048576", "R1048576C16384:R1048576C16384"},
      {"=Data!A1:B2", "[Data]R1C1:R2C2"},
      {"='My Sheet'!A1", "[My Sheet]R1C1:R1C1"},
      {"='it''s'!A1", "[it''s]R1C1:R1C1"},
      {"=Data!A1:Data!B2", "[Data]R1C1:R2C2"},
      {"=2024!A1", "[2024]R1C1:R1C1"},
      {"=시트!A1", "[시트]R1C1:R1C1"},
      {"=A1:INDEX(B1:B3,2)", "(: R1C1:R1C1 (INDEX R1C2:R3C2 2))"},
      {"=SUM((A1,B2:B3))", "(SUM (union R1C1:R1C1 R2C2:R3C2))"},
      {"=Data!#REF!", "#13"},
      {"=XFE1", "name:XFE1"},
      {"=A1048577", "name:A1048577"},
      {"=LOG10", "R10C8509:R10C8509"},
  };
  for (auto& [f, want] : cases) EXPECT_EQ(tree(f), want) << f;
}

TEST(Parser, LiteralsAndCalls) {
  // An omitted argument becomes a "_" node, while SUM() has no children at all. Function names
  // match in either case, the _xlfn. prefix is dropped, and spaces before the parenthesis are
  // allowed.
  const std::pair<const char*, const char*> cases[] = {
      {"=\"a\"\"b\"", "\"a\"\"b\""},
      {"=1.5E+3", "1500"},
      {"=.25", "0.25"},
      {"=TRUE", "TRUE"},
      {"=false()", "(FALSE)"},
      {"=#N/A", "#17"},
      {"=#div/0!", "#10"},
      {"=IF(A1,,2)", "(IF R1C1:R1C1 _ 2)"},
      {"=SUM()", "(SUM)"},
      {"=_xlfn.STDEV.S(A1:A3)", "(STDEV.S R1C1:R3C1)"},
      {"=NOSUCH(1)", "(? 1)"},
      {"=len ( \"x\" )", "(LEN \"x\")"},
      {"=Total", "name:Total"},
  };
  for (auto& [f, want] : cases) EXPECT_EQ(tree(f), want) << f;
}

TEST(Parser, Failures) {
  const std::pair<const char*, int> cases[] = {
      {"=1+", P_SYNTAX},        {"=(1", P_SYNTAX},         {"=\"abc", P_SYNTAX},
      {"=SUM(1 2)", P_SYNTAX},  {"={1,2}", P_UNSUPPORTED}, {"=Table1[Col]", P_UNSUPPORTED},
      {"=@A1:A3", P_UNSUPPORTED}, {"=1e", P_SYNTAX},      {"=#BOGUS!", P_SYNTAX},
  };
  for (auto& [f, want] : cases) {
    int status = -1;
    tree(f, &status);
    EXPECT_EQ(status, want) << f;
  }
  // The text has 302 characters and needs about 151 nodes, which fit the array tree() allocates,
  // so it is the nesting depth that must bring P_TOO_BIG.
  std::string deep = "=" + std::string(150, '(') + "1" + std::string(150, ')');
  int status = -1;
  tree(deep, &status);
  EXPECT_EQ(status, P_TOO_BIG);
}

TEST(Parser, NodeCountStaysWithinTextLength) {
  // The kernel sizes its node array by the text length; dense texts must fit.
  for (const char* f : {"=F(,,,,)", "=1+1+1+1", "=-----1", "=A1%%%", "=((((1))))", "=IF(,,)", "=(A1,B1,C1)"}) {
    // Omitted arguments are the dense case: =F(,,,,) is 8 characters long and needs one call node
    // plus five "_" nodes.
    int status = -1;
    tree(f, &status);
    EXPECT_NE(status, P_TOO_BIG) << f;
  }
}

}  // namespace
