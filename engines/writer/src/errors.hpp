#pragma once

#include <stdexcept>
#include <string>

namespace kova::writer {

// A refusal the engine reports to the page: a message, an optional code and, for
// GENERAL_EXPORT_REQUIRED, the refused plan as JSON text.
class EngineError : public std::runtime_error {
 public:
  explicit EngineError(const std::string& message, std::string code = {}, std::string plan = {})
      : std::runtime_error(message), code_(std::move(code)), plan_(std::move(plan)) {}
  const std::string& code() const { return code_; }
  const std::string& plan() const { return plan_; }

 private:
  std::string code_;
  std::string plan_;
};

}  // namespace kova::writer
