/*
 * Reads typed values by key from the JSON body of one invocation and rejects the invocation itself
 * when a value does not fit. The getters share lookup(), which handles byte payloads and missing
 * keys, and then check the type where one is required. An empty outer optional means the rejection
 * has already been sent, so the caller should just return. In the opt_ getters an empty inner
 * optional means the key was absent or null.
 */
#include "ipc.hpp"

namespace kova::fw {

// Refusals name the bare command: "import_uri", not "plugin:kova-native|import_uri".
static std::string bare_command(const std::string& cmd) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (cmd.rfind("plugin:", 0) != 0) return cmd;
    size_t bar = cmd.find('|');
    if (bar == std::string::npos) return cmd;
    // "plugin:demo|load|x" yields "load"; a prefixed name with no bar was returned whole above.
    std::string name = cmd.substr(bar + 1);
    return name.substr(0, name.find('|'));
}

// Answers the invocation, so no further reply should follow. A missing "path" for "load" reads:
// invalid args `path` for command `load`: command load missing required key path.
void Args::refuse(const char* key, const std::string& why) {
    inv_.responder.reject("invalid args `" + std::string(key) + "` for command `" + bare_command(inv_.request.cmd) + "`: " + why);
}

// The pointer leads into the request body and is good only while that lives. A null result with
// failed false means an optional key was not given; failed true means a refusal has been sent.
const Json* Args::lookup(const char* key, bool required, bool& failed) {
    failed = false;
    // Refused even for optional keys, since a byte payload has no keys to look up.
    if (inv_.request.body.raw) {
        refuse(key, "command " + bare_command(inv_.request.cmd) + " expected a value for key " + key +
                        " but the IPC call used a bytes payload");
        failed = true;
        return nullptr;
    }
    const Json& body = inv_.request.body.json;
    const Json* found = nullptr;
    if (body.is_object()) {
        auto it = body.find(key);
        // An explicit null counts as absent, so {"a":null} fails a required "a". A body that is
        // not an object is treated as having no keys.
        if (it != body.end() && !it->is_null()) found = &*it;
    }
    if (!found && required) {
        refuse(key, "command " + bare_command(inv_.request.cmd) + " missing required key " + key);
        failed = true;
    }
    return found;
}

namespace {
std::string type_name(const Json& v) { return v.type_name(); }
}  // namespace

std::optional<std::optional<std::string>> Args::opt_text(const char* key) {
    bool failed;
    const Json* v = lookup(key, false, failed);
    if (failed) return std::nullopt;
    // The inner type is spelled out to fill the outer optional; a plain nullopt would signal a
    // refusal.
    if (!v) return std::optional<std::string>{};
    if (!v->is_string()) {
        refuse(key, "invalid type: " + type_name(*v) + ", expected a string");
        return std::nullopt;
    }
    return std::optional<std::string>{v->get<std::string>()};
}

std::optional<std::string> Args::text(const char* key) {
    bool failed;
    const Json* v = lookup(key, true, failed);
    if (failed) return std::nullopt;
    // v cannot be null here, because a missing required key has set failed. An empty string is
    // accepted.
    if (!v->is_string()) {
        refuse(key, "invalid type: " + type_name(*v) + ", expected a string");
        return std::nullopt;
    }
    return v->get<std::string>();
}

// Stops at the first item that is not a string: ["a", 3] leaves "a" in out and reports a number.
// Callers drop the partial list on failure.
static bool as_text_list(const Json& v, std::vector<std::string>& out, std::string& why) {
    if (!v.is_array()) {
        why = "invalid type: " + std::string(v.type_name()) + ", expected a sequence";
        return false;
    }
    for (const auto& item : v) {
        if (!item.is_string()) {
            why = "invalid type: " + std::string(item.type_name()) + ", expected a string";
            return false;
        }
        out.push_back(item.get<std::string>());
    }
    return true;
}

// An empty array is valid and gives an empty list.
std::optional<std::vector<std::string>> Args::text_list(const char* key) {
    bool failed;
    const Json* v = lookup(key, true, failed);
    if (failed) return std::nullopt;
    std::vector<std::string> out;
    std::string why;
    if (!as_text_list(*v, out, why)) {
        refuse(key, why);
        return std::nullopt;
    }
    return out;
}

// Keeps "not given" apart from an empty array: the first has an empty inner optional, the second a
// list without items.
std::optional<std::optional<std::vector<std::string>>> Args::opt_text_list(const char* key) {
    bool failed;
    const Json* v = lookup(key, false, failed);
    if (failed) return std::nullopt;
    if (!v) return std::optional<std::vector<std::string>>{};
    std::vector<std::string> out;
    std::string why;
    if (!as_text_list(*v, out, why)) {
        refuse(key, why);
        return std::nullopt;
    }
    return std::optional<std::vector<std::string>>{std::move(out)};
}

// There is no conversion: 1 and "true" are both refused.
std::optional<bool> Args::boolean(const char* key) {
    bool failed;
    const Json* v = lookup(key, true, failed);
    if (failed) return std::nullopt;
    if (!v->is_boolean()) {
        refuse(key, "invalid type: " + type_name(*v) + ", expected a boolean");
        return std::nullopt;
    }
    return v->get<bool>();
}

// A missing key stays distinct from false, so the caller can choose its own default.
std::optional<std::optional<bool>> Args::opt_boolean(const char* key) {
    bool failed;
    const Json* v = lookup(key, false, failed);
    if (failed) return std::nullopt;
    if (!v) return std::optional<bool>{};
    if (!v->is_boolean()) {
        refuse(key, "invalid type: " + type_name(*v) + ", expected a boolean");
        return std::nullopt;
    }
    return std::optional<bool>{v->get<bool>()};
}

// Accepts any JSON type but null, which lookup() treats as missing. The value is copied, so it may
// outlive the request.
std::optional<Json> Args::value(const char* key) {
    bool failed;
    const Json* v = lookup(key, true, failed);
    if (failed) return std::nullopt;
    return *v;
}

// Also a copy. Arrays are refused, while an empty object passes.
std::optional<Json> Args::object(const char* key) {
    bool failed;
    const Json* v = lookup(key, true, failed);
    if (failed) return std::nullopt;
    if (!v->is_object()) {
        refuse(key, "invalid type: " + type_name(*v) + ", expected a map");
        return std::nullopt;
    }
    return *v;
}

}  // namespace kova::fw
