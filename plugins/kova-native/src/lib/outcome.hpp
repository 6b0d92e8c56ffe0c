#pragma once
// What every method ends in: one JSON value or one error text, never both. A failure may also carry a
// short code that names its kind (the page translates by it; the text stays what it always was).
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace kova::native {

using Json = nlohmann::json;

class Outcome {
public:
    static Outcome success(Json value) { return Outcome(std::move(value), {}, true); }
    static Outcome failure(std::string text, std::string code = {}) {
        Outcome o(nullptr, std::move(text), false);
        o.code_ = std::move(code);
        return o;
    }

    bool ok() const { return ok_; }
    const Json& value() const { return value_; }
    Json& value() { return value_; }
    const std::string& error() const { return error_; }
    const std::string& code() const { return code_; }

private:
    Outcome(Json v, std::string e, bool ok) : value_(std::move(v)), error_(std::move(e)), ok_(ok) {}
    Json value_;
    std::string error_;
    std::string code_;
    bool ok_;
};

}  // namespace kova::native
