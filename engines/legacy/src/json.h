// Small JSON reader (options and reports handed to the converter) and writer.
#ifndef KOVA_LEGACY_JSON_H
#define KOVA_LEGACY_JSON_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kova::legacy {

struct JsonMember;

struct JsonValue {
  enum class Type { Null, Bool, Number, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<JsonValue> items;
  std::vector<JsonMember> members;

  // Last member with this key (JSON.parse semantics), or null.
  const JsonValue* get(std::string_view key) const;
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

// Parses one JSON text (RFC 8259) with nesting at most 256 deep.
bool json_parse(std::string_view text, JsonValue& out, std::string* error = nullptr);

// Writes objects and arrays member by member; the caller keeps the nesting right.
class JsonWriter {
 public:
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view k);
  JsonWriter& value(std::string_view s);
  JsonWriter& value(const char* s) { return value(std::string_view(s)); }
  JsonWriter& value(bool b);
  JsonWriter& value(double d);
  JsonWriter& value(long long n);
  JsonWriter& value(unsigned long long n);
  JsonWriter& value(int n) { return value(static_cast<long long>(n)); }
  JsonWriter& null();
  const std::string& str() const { return out_; }

 private:
  void comma();
  std::string out_;
  std::vector<bool> first_;
  bool after_key_ = false;
};

}  // namespace kova::legacy

#endif
