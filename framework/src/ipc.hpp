#pragma once
// One command invocation from a page and the responder that answers it exactly once.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "assets.hpp"

namespace kova::fw {

using Json = nlohmann::json;

struct InvokeBody {
    bool raw = false;
    Json json;    // when !raw
    Bytes bytes;  // when raw
};

struct InvokeRequest {
    std::string cmd;
    InvokeBody body;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string window_label;                    // from the web view that sent it, never from the request
    std::string webview_label;
    bool local = true;        // sent by a page of the application's own origin
    std::string origin;       // the page's origin as the web view reported it
    std::string invoke_key;   // as the request carried it
};

struct Reply {
    enum class Kind { Json, Bytes, Error } kind = Kind::Json;
    Json json;
    Bytes bytes;
    std::string error;
    std::string code;  // for an error: what kind of failure, for the page to tell; empty when unnamed
    std::string json_text;  // when set, the answer's exact text (members in the order the caller chose)
};

class Responder {
public:
    using Sink = std::function<void(Reply)>;
    Responder() = default;
    explicit Responder(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

    void resolve(Json value) const { send({Reply::Kind::Json, std::move(value), {}, {}, {}, {}}); }
    // A JSON answer sent as this exact text; `value` is the same answer for readers inside the process.
    void resolve_text(std::string text, Json value) const {
        send({Reply::Kind::Json, std::move(value), {}, {}, {}, std::move(text)});
    }
    void resolve_bytes(Bytes bytes) const { send({Reply::Kind::Bytes, nullptr, std::move(bytes), {}, {}, {}}); }
    void reject(std::string message, std::string code = {}) const {
        send({Reply::Kind::Error, nullptr, {}, std::move(message), std::move(code), {}});
    }
    bool answered() const { return !state_ || state_->done.load(); }

private:
    struct State {
        explicit State(Sink s) : sink(std::move(s)) {}
        Sink sink;
        std::atomic<bool> done{false};
    };
    void send(Reply reply) const {
        if (!state_ || state_->done.exchange(true)) return;  // a second answer is dropped
        state_->sink(std::move(reply));
    }
    std::shared_ptr<State> state_;
};

struct Invoke {
    InvokeRequest request;
    Responder responder;
};

// Reads named arguments with the framework's refusal texts. Each getter either yields the value or
// answers the request with the refusal and yields nullopt.
class Args {
public:
    explicit Args(const Invoke& inv) : inv_(inv) {}
    std::optional<std::string> text(const char* key);
    std::optional<std::optional<std::string>> opt_text(const char* key);
    std::optional<std::vector<std::string>> text_list(const char* key);
    std::optional<std::optional<std::vector<std::string>>> opt_text_list(const char* key);
    std::optional<bool> boolean(const char* key);
    std::optional<std::optional<bool>> opt_boolean(const char* key);
    std::optional<Json> value(const char* key);
    std::optional<Json> object(const char* key);  // a JSON object, e.g. a plugin's `payload`

private:
    const Json* lookup(const char* key, bool required, bool& failed);
    void refuse(const char* key, const std::string& why);
    const Invoke& inv_;
};

}  // namespace kova::fw
