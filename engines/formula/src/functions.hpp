// The functions the kernel knows: its own, and the scalar functions it hands to
// the host by number (the number is the position in the host's scalar table).
#pragma once

namespace kf {

// Flags: ELEM — applies element by element to array-shaped arguments;
// ITER — walks the cells of its reference arguments (the range limit applies).
enum FnFlag : unsigned char { F_ELEM = 1, F_ITER = 2 };

// X(id, "NAME", min args, max args, flags)
#define KF_OWN_FUNCTIONS(X)                              \
  X(SUM, "SUM", 1, 255, F_ITER)                          \
  X(PRODUCT, "PRODUCT", 1, 255, F_ITER)                  \
  X(AVERAGE, "AVERAGE", 1, 255, F_ITER)                  \
  X(MIN, "MIN", 1, 255, F_ITER)                          \
  X(MAX, "MAX", 1, 255, F_ITER)                          \
  X(COUNT, "COUNT", 1, 255, F_ITER)                      \
  X(COUNTA, "COUNTA", 1, 255, F_ITER)                    \
  X(COUNTBLANK, "COUNTBLANK", 1, 1, F_ITER)              \
  X(COUNTIF, "COUNTIF", 2, 2, F_ITER)                    \
  X(COUNTIFS, "COUNTIFS", 2, 254, F_ITER)                \
  X(SUMIF, "SUMIF", 2, 3, F_ITER)                        \
  X(SUMIFS, "SUMIFS", 3, 255, F_ITER)                    \
  X(AVERAGEIF, "AVERAGEIF", 2, 3, F_ITER)                \
  X(AVERAGEIFS, "AVERAGEIFS", 3, 255, F_ITER)            \
  X(MAXIFS, "MAXIFS", 3, 255, F_ITER)                    \
  X(MINIFS, "MINIFS", 3, 255, F_ITER)                    \
  X(SUMPRODUCT, "SUMPRODUCT", 1, 255, F_ITER)            \
  X(SUBTOTAL, "SUBTOTAL", 2, 255, F_ITER)                \
  X(AGGREGATE, "AGGREGATE", 3, 255, F_ITER)              \
  X(MEDIAN, "MEDIAN", 1, 255, F_ITER)                    \
  X(LARGE, "LARGE", 2, 2, F_ITER)                        \
  X(SMALL, "SMALL", 2, 2, F_ITER)                        \
  X(STDEV_S, "STDEV.S", 1, 255, F_ITER)                  \
  X(STDEV_P, "STDEV.P", 1, 255, F_ITER)                  \
  X(VAR_S, "VAR.S", 1, 255, F_ITER)                      \
  X(VAR_P, "VAR.P", 1, 255, F_ITER)                      \
  X(STDEV, "STDEV", 1, 255, F_ITER)                      \
  X(STDEVP, "STDEVP", 1, 255, F_ITER)                    \
  X(VAR, "VAR", 1, 255, F_ITER)                          \
  X(VARP, "VARP", 1, 255, F_ITER)                        \
  X(MODE, "MODE", 1, 255, F_ITER)                        \
  X(MODE_SNGL, "MODE.SNGL", 1, 255, F_ITER)              \
  X(GEOMEAN, "GEOMEAN", 1, 255, F_ITER)                  \
  X(HARMEAN, "HARMEAN", 1, 255, F_ITER)                  \
  X(AVEDEV, "AVEDEV", 1, 255, F_ITER)                    \
  X(SKEW, "SKEW", 1, 255, F_ITER)                        \
  X(SKEW_P, "SKEW.P", 1, 255, F_ITER)                    \
  X(COVAR, "COVAR", 2, 2, F_ITER)                        \
  X(COVARIANCE_P, "COVARIANCE.P", 2, 2, F_ITER)          \
  X(COVARIANCE_S, "COVARIANCE.S", 2, 2, F_ITER)          \
  X(CORREL, "CORREL", 2, 2, F_ITER)                      \
  X(PEARSON, "PEARSON", 2, 2, F_ITER)                    \
  X(RSQ, "RSQ", 2, 2, F_ITER)                            \
  X(SLOPE, "SLOPE", 2, 2, F_ITER)                        \
  X(INTERCEPT, "INTERCEPT", 2, 2, F_ITER)                \
  X(FORECAST, "FORECAST", 3, 3, F_ITER)                  \
  X(FORECAST_LINEAR, "FORECAST.LINEAR", 3, 3, F_ITER)    \
  X(STEYX, "STEYX", 2, 2, F_ITER)                        \
  X(PERCENTILE, "PERCENTILE", 2, 2, F_ITER)              \
  X(PERCENTILE_INC, "PERCENTILE.INC", 2, 2, F_ITER)      \
  X(PERCENTILE_EXC, "PERCENTILE.EXC", 2, 2, F_ITER)      \
  X(QUARTILE, "QUARTILE", 2, 2, F_ITER)                  \
  X(QUARTILE_INC, "QUARTILE.INC", 2, 2, F_ITER)          \
  X(QUARTILE_EXC, "QUARTILE.EXC", 2, 2, F_ITER)          \
  X(RANK, "RANK", 2, 3, F_ITER)                          \
  X(RANK_EQ, "RANK.EQ", 2, 3, F_ITER)                    \
  X(RANK_AVG, "RANK.AVG", 2, 3, F_ITER)                  \
  X(NPV, "NPV", 2, 255, F_ITER)                          \
  X(IRR, "IRR", 1, 2, F_ITER)                            \
  X(MIRR, "MIRR", 3, 3, F_ITER)                          \
  X(XNPV, "XNPV", 3, 3, F_ITER)                          \
  X(XIRR, "XIRR", 2, 3, F_ITER)                          \
  X(ROUND, "ROUND", 2, 2, F_ELEM)                        \
  X(ROUNDUP, "ROUNDUP", 2, 2, F_ELEM)                    \
  X(ROUNDDOWN, "ROUNDDOWN", 2, 2, F_ELEM)                \
  X(INT, "INT", 1, 1, F_ELEM)                            \
  X(TRUNC, "TRUNC", 1, 2, F_ELEM)                        \
  X(MOD, "MOD", 2, 2, F_ELEM)                            \
  X(ABS, "ABS", 1, 1, F_ELEM)                            \
  X(SIGN, "SIGN", 1, 1, F_ELEM)                          \
  X(SQRT, "SQRT", 1, 1, F_ELEM)                          \
  X(POWER, "POWER", 2, 2, F_ELEM)                        \
  X(PI, "PI", 0, 0, 0)                                   \
  X(EVEN, "EVEN", 1, 1, F_ELEM)                          \
  X(ODD, "ODD", 1, 1, F_ELEM)                            \
  X(QUOTIENT, "QUOTIENT", 2, 2, F_ELEM)                  \
  X(DEGREES, "DEGREES", 1, 1, F_ELEM)                    \
  X(RADIANS, "RADIANS", 1, 1, F_ELEM)                    \
  X(INDEX, "INDEX", 2, 4, 0)                             \
  X(IF, "IF", 2, 3, F_ELEM)                              \
  X(IFERROR, "IFERROR", 2, 2, F_ELEM)                    \
  X(AND, "AND", 1, 255, F_ITER)                          \
  X(OR, "OR", 1, 255, F_ITER)                            \
  X(NOT, "NOT", 1, 1, F_ELEM)                            \
  X(TRUE, "TRUE", 0, 0, 0)                               \
  X(FALSE, "FALSE", 0, 0, 0)                             \
  X(NA, "NA", 0, 0, 0)                                   \
  X(N, "N", 1, 1, F_ELEM)                                \
  X(T, "T", 1, 1, F_ELEM)                                \
  X(ISBLANK, "ISBLANK", 1, 1, F_ELEM)                    \
  X(ISNUMBER, "ISNUMBER", 1, 1, F_ELEM)                  \
  X(ISTEXT, "ISTEXT", 1, 1, F_ELEM)                      \
  X(ISNONTEXT, "ISNONTEXT", 1, 1, F_ELEM)                \
  X(ISLOGICAL, "ISLOGICAL", 1, 1, F_ELEM)                \
  X(ISERROR, "ISERROR", 1, 1, F_ELEM)                    \
  X(ISERR, "ISERR", 1, 1, F_ELEM)                        \
  X(ISNA, "ISNA", 1, 1, F_ELEM)                          \
  X(ISEVEN, "ISEVEN", 1, 1, F_ELEM)                      \
  X(ISODD, "ISODD", 1, 1, F_ELEM)                        \
  X(SEQUENCE, "SEQUENCE", 1, 4, 0)                       \
  X(FILTER, "FILTER", 2, 3, 0)                           \
  X(UNIQUE, "UNIQUE", 1, 3, 0)                           \
  X(SORT, "SORT", 1, 4, 0)

// X(id, "NAME", min args, max args); the host's number is the position from 1.
#define KF_SCALAR_FUNCTIONS(X)                                                                   \
  X(LEN, "LEN", 1, 1) X(LEFT, "LEFT", 1, 2) X(RIGHT, "RIGHT", 1, 2) X(MID, "MID", 3, 3)         \
  X(LOWER, "LOWER", 1, 1) X(UPPER, "UPPER", 1, 1) X(TRIM, "TRIM", 1, 1)                         \
  X(CLEAN, "CLEAN", 1, 1) X(EXACT, "EXACT", 2, 2) X(REPT, "REPT", 2, 2)                         \
  X(FIND, "FIND", 2, 3) X(SUBSTITUTE, "SUBSTITUTE", 3, 4) X(EXP, "EXP", 1, 1)                  \
  X(LN, "LN", 1, 1) X(LOG, "LOG", 1, 2) X(LOG10, "LOG10", 1, 1) X(SIN, "SIN", 1, 1)             \
  X(COS, "COS", 1, 1) X(TAN, "TAN", 1, 1) X(ASIN, "ASIN", 1, 1) X(ACOS, "ACOS", 1, 1)           \
  X(ATAN, "ATAN", 1, 1) X(DATE, "DATE", 3, 3) X(YEAR, "YEAR", 1, 1) X(MONTH, "MONTH", 1, 1)     \
  X(DAY, "DAY", 1, 1) X(HOUR, "HOUR", 1, 1) X(MINUTE, "MINUTE", 1, 1)                           \
  X(SECOND, "SECOND", 1, 1) X(WEEKDAY, "WEEKDAY", 1, 2) X(PMT, "PMT", 3, 5)                     \
  X(PV, "PV", 3, 5) X(FV, "FV", 3, 5) X(NPER, "NPER", 3, 5) X(RATE, "RATE", 3, 6)               \
  X(IPMT, "IPMT", 4, 6) X(PPMT, "PPMT", 4, 6) X(EFFECT, "EFFECT", 2, 2)                         \
  X(NOMINAL, "NOMINAL", 2, 2) X(SLN, "SLN", 3, 3) X(SYD, "SYD", 4, 4) X(DDB, "DDB", 4, 5)       \
  X(RRI, "RRI", 3, 3) X(PDURATION, "PDURATION", 3, 3) X(BITAND, "BITAND", 2, 2)                 \
  X(BITOR, "BITOR", 2, 2) X(BITXOR, "BITXOR", 2, 2) X(BITLSHIFT, "BITLSHIFT", 2, 2)             \
  X(BITRSHIFT, "BITRSHIFT", 2, 2) X(DELTA, "DELTA", 1, 2) X(GESTEP, "GESTEP", 1, 2)             \
  X(DEC2BIN, "DEC2BIN", 1, 2) X(DEC2OCT, "DEC2OCT", 1, 2) X(DEC2HEX, "DEC2HEX", 1, 2)           \
  X(BIN2DEC, "BIN2DEC", 1, 1) X(OCT2DEC, "OCT2DEC", 1, 1) X(HEX2DEC, "HEX2DEC", 1, 1)           \
  X(BIN2OCT, "BIN2OCT", 1, 2) X(BIN2HEX, "BIN2HEX", 1, 2) X(OCT2BIN, "OCT2BIN", 1, 2)           \
  X(OCT2HEX, "OCT2HEX", 1, 2) X(HEX2BIN, "HEX2BIN", 1, 2) X(HEX2OCT, "HEX2OCT", 1, 2)           \
  X(DECIMAL, "DECIMAL", 2, 2) X(BASE, "BASE", 2, 3) X(NORM_DIST, "NORM.DIST", 4, 4)             \
  X(NORM_S_DIST, "NORM.S.DIST", 2, 2) X(NORM_INV, "NORM.INV", 3, 3)                             \
  X(NORM_S_INV, "NORM.S.INV", 1, 1) X(EXPON_DIST, "EXPON.DIST", 3, 3)                           \
  X(POISSON_DIST, "POISSON.DIST", 3, 3) X(BINOM_DIST, "BINOM.DIST", 4, 4)                       \
  X(WEIBULL_DIST, "WEIBULL.DIST", 4, 4) X(CONFIDENCE_NORM, "CONFIDENCE.NORM", 3, 3)             \
  X(STANDARDIZE, "STANDARDIZE", 3, 3) X(NORMDIST, "NORMDIST", 4, 4)                             \
  X(NORMSDIST, "NORMSDIST", 1, 1) X(NORMINV, "NORMINV", 3, 3) X(NORMSINV, "NORMSINV", 1, 1)     \
  X(EXPONDIST, "EXPONDIST", 3, 3) X(POISSON, "POISSON", 3, 3) X(BINOMDIST, "BINOMDIST", 4, 4)   \
  X(WEIBULL, "WEIBULL", 4, 4) X(CONFIDENCE, "CONFIDENCE", 3, 3) X(FIXED, "FIXED", 1, 3)         \
  X(TEXT, "TEXT", 2, 2) X(NOW, "NOW", 0, 0) X(TODAY, "TODAY", 0, 0) X(DAYS, "DAYS", 2, 2)       \
  X(NUMBERSTRING, "NUMBERSTRING", 2, 2) X(ADDRESS, "ADDRESS", 2, 5)                             \
  X(INDIRECT, "INDIRECT", 1, 2)

// Ids run in one sequence: zero, the kernel's own functions, a gap id, the scalar functions, an
// end mark. kTable in functions.cpp is built from the same two lists in the same order, with a
// blank row at zero and at the gap, so an id is directly a row number. A new list entry moves both
// together, but an enumerator added by hand here would shift the later ids off their rows, and a
// call would then be checked against a neighbour's argument limits. The parser stores an id in a
// node as unsigned short, the same width as this enum.
enum Fn : unsigned short {
  // Zero doubles as the answer for a name that fn_lookup cannot find. The parser still builds a
  // call node with this id, and static_check in kernel.cpp tests for it before reading the table:
  // row zero allows 0 arguments at most, so an unknown function called with arguments would
  // otherwise be reported as E_VALUE instead of E_NAME.
  FN_NONE = 0,
// Own functions count from 1 in list order, so FN_SUM is 1 and FN_PRODUCT is 2. The id part is
// pasted into an identifier, which is why STDEV_S stands beside the text "STDEV.S": a dot could
// not be part of the enumerator. These numbers mean nothing to the host, and scalar_id gives 0 for
// them.
#define KF_X(id, name, lo, hi, fl) FN_##id,
  KF_OWN_FUNCTIONS(KF_X)
#undef KF_X
  FN_SCALAR_BASE,
// The distance from FN_SCALAR_BASE is the host's number: SC_LEN is one past the base and gives 1,
// SC_MID gives 4. A longer list of own functions raises the base and the scalar ids by the same
// amount, so the host's numbers stay put. Inserting, removing or reordering entries in the scalar
// list renumbers those that follow, and the host's table must then change in step; an entry added
// at the end leaves the existing numbers alone.
#define KF_X(id, name, lo, hi) SC_##id,
  KF_SCALAR_FUNCTIONS(KF_X)
#undef KF_X
  FN_END
};

// One row of kTable. The macros there fill the members by position from {name, lo, hi, flags}, so
// the order of the members matters: swapping two of the byte-sized ones would still compile and
// would silently exchange, say, a limit with the flags. Rows are compile-time constants and the
// names are string literals, so nothing here is owned or freed.
struct FnInfo {
  // Must be upper case, since fn_lookup raises only the caller's letters and compares them with
  // this text as it stands; a lower-case letter here would make the function impossible to find.
  // It is stored without a prefix: "_xlfn.stdev.s" is cut and raised to "STDEV.S" before it
  // matches.
  const char* name;
  // Both limits are inclusive, and omitted arguments count: ROUND(A1,) has two, because the parser
  // adds an N_MISSING node for the empty place, while ROUND(A1) has one and fails validation with
  // E_VALUE. A byte ends at 255, which is also the most arguments the parser accepts. For the
  // range limit, F_ITER switches the check on for the arguments and F_ELEM passes on the state of
  // the enclosing call, so in SUM(ABS(A:A)) the column is checked as if SUM walked it directly.
  unsigned char min_args, max_args, flags;
};

// Scalar function number for the host (1-based), or 0 when fn is the kernel's own.
inline int scalar_id(int fn) { return fn > FN_SCALAR_BASE && fn < FN_END ? fn - FN_SCALAR_BASE : 0; }

// Takes any int: a value outside 1 to FN_END - 1 gives the blank row zero instead of reading past
// the table. Limits of 0 and 0 do not by themselves mean an unknown function, since PI has them
// too, so callers have to compare the id with FN_NONE. The reference points into the constant
// table and stays valid for the life of the module.
const FnInfo& fn_info(int fn);

// Function id for a name (case-insensitive, without any "_xlfn." prefix), or FN_NONE.
int fn_lookup(const char* name, int len);

}  // namespace kf
