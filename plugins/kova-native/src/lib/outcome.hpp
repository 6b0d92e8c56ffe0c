#pragma once
// What every method ends in: one JSON value or one error text, never both.
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace kova::native {

using Json = nlohmann::json;

class Outcome {
public:
    static Outcome success(Json value) { return Outcome(std::move(value), {}, true); }
    static Outcome failure(std::string text) { return Outcome(nullptr, std::move(text), false); }

    bool ok() const { return ok_; }
    const Json& value() const { return value_; }
    Json& value() { return value_; }
    const std::string& error() const { return error_; }

private:
    Outcome(Json v, std::string e, bool ok) : value_(std::move(v)), error_(std::move(e)), ok_(ok) {}
    Json value_;
    std::string error_;
    bool ok_;
};

}  // namespace kova::native
