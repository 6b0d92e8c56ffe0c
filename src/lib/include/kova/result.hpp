#pragma once
// The host's one way to say that a step failed: an Error with the system's number for it and its text,
// or a Result that holds either the step's value or that Error. Result<void> is a step with no value.
#include <string>
#include <utility>
#include <variant>

namespace kova {

struct Error {
    long code = 0;        // errno, a registry or shell code; 0 when the failure has no number
    std::string message;  // what a page, a log or a dialog shows, exactly as the step wrote it

    bool operator==(const Error& other) const { return code == other.code && message == other.message; }
};

// An Error with no number, just its text.
inline Error fail(std::string message) { return Error{0, std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Error& error() const { return std::get<1>(v_); }

private:
    std::variant<T, Error> v_;
};

// No conversion to bool here: code that took an optional error for "failed when set" must not compile
// unchanged with the opposite meaning.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : failed_(true), error_(std::move(error)) {}

    bool ok() const { return !failed_; }
    const Error& error() const { return error_; }

private:
    bool failed_ = false;
    Error error_;
};

using Status = Result<void>;

}  // namespace kova
