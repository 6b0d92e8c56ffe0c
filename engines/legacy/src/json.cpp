/*
 * Parses JSON text into a JsonValue tree by recursive descent, and writes JSON directly into a
 * string. The parsing routines share one index: each starts on the first character of its token
 * and on success leaves the index just past it. A failure returns false all the way up, with the
 * first message kept. The writer builds no tree; comma() runs before every key and value and picks
 * the separator from after_key_ and from first_, which has one flag per open object or array.
 */
#include "json.h"

#include <cmath>
#include <cstdlib>

#include "text.h"

namespace kova::legacy {

const JsonValue* JsonValue::get(std::string_view key) const {
  // Lets callers look up a key in a value of any type without testing for an object first.
  if (type != Type::Object) return nullptr;
  // The parser keeps duplicates, so the search runs from the back: {"a":1,"a":2} yields 2.
  for (auto it = members.rbegin(); it != members.rend(); ++it)
    if (it->key == key) return &it->value;
  return nullptr;
}

namespace {

// Each nested value is a recursive call, so this bounds the stack that a long run of '[' can use
// up.
constexpr int kMaxDepth = 256;

struct Parser {
  std::string_view s;
  size_t i = 0;
  std::string err;

  // Returns false so that callers can fail in one statement. Only the first message is kept, as it
  // lies closest to the cause.
  bool fail(const char* what) {
    if (err.empty()) err = what;
    return false;
  }
  void ws() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }
  bool lit(std::string_view word) {
    // What follows the word is not looked at here: "truex" passes, and the caller then fails on
    // the x.
    if (s.substr(i, word.size()) != word) return fail("invalid literal");
    i += word.size();
    return true;
  }
  // The index moves on digit by digit even if a later one is bad, so a caller that wants to go on
  // has to restore it.
  bool hex4(uint32_t& v) {
    if (i + 4 > s.size()) return fail("bad \\u escape");
    v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s[i++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= uint32_t(c - '0');
      else if (c >= 'a' && c <= 'f') v |= uint32_t(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= uint32_t(c - 'A' + 10);
      else return fail("bad \\u escape");
    }
    return true;
  }
  // The caller has already seen the opening quote. Text is appended to out, which is expected to
  // be empty.
  bool string(std::string& out) {
    ++i;  // opening quote
    for (;;) {
      if (i >= s.size()) return fail("unterminated string");
      // Unsigned, so that UTF-8 bytes from 0x80 up do not count as control characters below; they
      // are copied as they are.
      unsigned char c = s[i++];
      if (c == '"') return true;
      if (c < 0x20) return fail("control character in string");
      if (c != '\\') {
        out.push_back(char(c));
        continue;
      }
      if (i >= s.size()) return fail("unterminated string");
      char e = s[i++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          uint32_t u;
          if (!hex4(u)) return false;
          if (u >= 0xD800 && u < 0xDC00 && i + 6 <= s.size() && s[i] == '\\' && s[i + 1] == 'u') {
            size_t save = i;
            i += 2;
            uint32_t lo;
            if (hex4(lo) && lo >= 0xDC00 && lo < 0xE000) {
              append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
              break;
            }
            // The next escape is no low half. Its error is wiped and the index put back, so the
            // loop reads it again on its own, while the lone high half becomes U+FFFD.
            err.clear();
            i = save;
          }
          append_utf8(out, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
          break;
        }
        default: return fail("bad escape");
      }
    }
  }
  // The grammar is checked by hand because strtod also takes forms that JSON forbids, such as hex
  // or "inf".
  bool number(double& out) {
    size_t start = i;
    if (i < s.size() && s[i] == '-') ++i;
    if (i >= s.size() || !(s[i] >= '0' && s[i] <= '9')) return fail("bad number");
    // A leading zero ends the integer part, so "012" stops after the 0 and the caller fails on the
    // 1.
    if (s[i] == '0') ++i;
    else while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i < s.size() && s[i] == '.') {
      ++i;
      if (i >= s.size() || !(s[i] >= '0' && s[i] <= '9')) return fail("bad number");
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
      ++i;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
      if (i >= s.size() || !(s[i] >= '0' && s[i] <= '9')) return fail("bad number");
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    }
    // strtod needs a terminating zero, which a view into the text does not have.
    std::string text(s.substr(start, i - start));
    out = std::strtod(text.c_str(), nullptr);
    return true;
  }
  // Expects v to be freshly made: null and false set no more than they must and rely on the
  // defaults for the rest.
  bool value(JsonValue& v, int depth) {
    if (depth > kMaxDepth) return fail("nesting too deep");
    ws();
    if (i >= s.size()) return fail("unexpected end");
    char c = s[i];
    if (c == '{') {
      v.type = JsonValue::Type::Object;
      ++i;
      ws();
      if (i < s.size() && s[i] == '}') {
        ++i;
        return true;
      }
      // After a comma the loop demands a key again, which is how {"a":1,} is refused.
      for (;;) {
        ws();
        if (i >= s.size() || s[i] != '"') return fail("expected key");
        std::string k;
        if (!string(k)) return false;
        ws();
        if (i >= s.size() || s[i] != ':') return fail("expected ':'");
        ++i;
        JsonValue member;
        if (!value(member, depth + 1)) return false;
        v.members.push_back({std::move(k), std::move(member)});
        ws();
        if (i < s.size() && s[i] == ',') {
          ++i;
          continue;
        }
        if (i < s.size() && s[i] == '}') {
          ++i;
          return true;
        }
        return fail("expected ',' or '}'");
      }
    }
    if (c == '[') {
      v.type = JsonValue::Type::Array;
      ++i;
      ws();
      if (i < s.size() && s[i] == ']') {
        ++i;
        return true;
      }
      for (;;) {
        JsonValue item;
        if (!value(item, depth + 1)) return false;
        v.items.push_back(std::move(item));
        ws();
        if (i < s.size() && s[i] == ',') {
          ++i;
          continue;
        }
        if (i < s.size() && s[i] == ']') {
          ++i;
          return true;
        }
        return fail("expected ',' or ']'");
      }
    }
    if (c == '"') {
      v.type = JsonValue::Type::String;
      return string(v.string);
    }
    if (c == 't') {
      v.type = JsonValue::Type::Bool;
      v.boolean = true;
      return lit("true");
    }
    if (c == 'f') {
      v.type = JsonValue::Type::Bool;
      return lit("false");
    }
    if (c == 'n') return lit("null");
    // Whatever starts no other kind of value ends up here, so a stray character is reported as
    // "bad number".
    v.type = JsonValue::Type::Number;
    return number(v.number);
  }
};

}  // namespace

// On failure out may hold the part parsed so far, and error is written only then.
bool json_parse(std::string_view text, JsonValue& out, std::string* error) {
  Parser p{text, 0, {}};
  out = JsonValue{};
  bool ok = p.value(out, 0);
  if (ok) {
    p.ws();
    if (p.i != text.size()) ok = p.fail("trailing characters");
  }
  if (!ok && error) *error = p.err;
  return ok;
}

// A value right after its key takes no comma, and neither does the first entry of a container.
// With first_ empty, at the top level, nothing is ever inserted.
void JsonWriter::comma() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_.push_back(',');
    first_.back() = false;
  }
}

JsonWriter& JsonWriter::begin_object() {
  // Has to come before the push: it settles the separator in the enclosing container, not in the
  // new one.
  comma();
  out_.push_back('{');
  first_.push_back(true);
  return *this;
}
JsonWriter& JsonWriter::end_object() {
  out_.push_back('}');
  // Uncovers the enclosing container's flag, which is already false, so the next sibling gets its
  // comma. Each end needs its begin, as popping an empty vector is undefined.
  first_.pop_back();
  return *this;
}
JsonWriter& JsonWriter::begin_array() {
  comma();
  out_.push_back('[');
  first_.push_back(true);
  return *this;
}
JsonWriter& JsonWriter::end_array() {
  out_.push_back(']');
  first_.pop_back();
  return *this;
}
JsonWriter& JsonWriter::key(std::string_view k) {
  comma();
  json_string(out_, k);
  out_.push_back(':');
  after_key_ = true;
  return *this;
}
JsonWriter& JsonWriter::value(std::string_view s) {
  comma();
  json_string(out_, s);
  return *this;
}
JsonWriter& JsonWriter::value(bool b) {
  comma();
  out_ += b ? "true" : "false";
  return *this;
}
JsonWriter& JsonWriter::value(double d) {
  comma();
  // JSON has no notation for infinity or NaN.
  if (std::isfinite(d)) append_double(out_, d);
  else out_ += "null";
  return *this;
}
JsonWriter& JsonWriter::value(long long n) {
  comma();
  append_int(out_, n);
  return *this;
}
JsonWriter& JsonWriter::value(unsigned long long n) {
  comma();
  append_uint(out_, n);
  return *this;
}
JsonWriter& JsonWriter::null() {
  comma();
  out_ += "null";
  return *this;
}

}  // namespace kova::legacy
