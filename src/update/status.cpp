#include "status.hpp"

#include <chrono>
#include <cmath>

namespace kova::update {

namespace {

template <class J>
J build(const UpdStatus& s) {
    J out = J::object();
    auto opt = [](const auto& v) -> J { return v ? J(*v) : J(nullptr); };
    out["current"] = s.current;
    out["phase"] = s.phase;
    out["version"] = opt(s.version);
    out["notes"] = opt(s.notes);
    out["progress"] = s.progress && std::isfinite(*s.progress) ? J(*s.progress) : J(nullptr);
    out["error"] = opt(s.error);
    out["checked_at"] = opt(s.checked_at);
    out["auto"] = s.automatic;
    out["channel"] = s.channel;
    return out;
}

}  // namespace

fw::Json status_json(const UpdStatus& status) { return build<fw::Json>(status); }

std::string status_text(const UpdStatus& status) { return build<nlohmann::ordered_json>(status).dump(); }

host::Answer status_answer(const UpdStatus& status) { return host::json_text_answer(status_text(status), status_json(status)); }

uint64_t now_seconds() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return 0;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

}  // namespace kova::update
