/*
 * Runs one document session: opens a package, plans and saves an edited model against what was
 * read, and lifts an editing lock on request. The public calls run inside a guard that turns
 * exceptions into a failed Result. Opening, or creating a new document, fills the session that the
 * other calls require. Saving makes its own plan, so no separate planning call has to come first.
 */
#include "engine.hpp"

#include "blank.hpp"
#include "errors.hpp"
#include "messages.hpp"
#include "reader.hpp"

namespace kova::writer {

namespace {

// The order of the handlers matters: the JSON and memory exceptions derive from std::exception and
// would otherwise end in the last one. Only an EngineError carries a code and a plan to the
// caller.
template <typename F>
Result guarded(F&& f) {
  try {
    return f();
  } catch (const EngineError& e) {
    Result r;
    r.ok = false;
    r.error = e.what();
    r.code = e.code();
    r.plan = e.plan();
    return r;
  } catch (const json::exception& e) {
    Result r;
    r.ok = false;
    r.error = msg::kBadModel;
    return r;
  } catch (const std::bad_alloc&) {
    Result r;
    r.ok = false;
    r.error = "메모리가 부족해 문서를 처리하지 못했습니다";
    return r;
  } catch (const std::exception& e) {
    Result r;
    r.ok = false;
    r.error = e.what();
    return r;
  }
}

// The reason make_plan gives for a full rewrite of a repaired file when the plan has none of its
// own.
const char* kRepairedSave = "손상된 파일 복구본 저장";

// Models nest far less than this (64 tables deep is a few hundred levels); deeper text is refused
// before any recursive walk could run out of stack.
constexpr int kMaxModelDepth = 1000;

// Counts open brackets outside strings, skipping escaped quotes, so a bracket in the document's
// text does not add depth. Malformed JSON is left to the parser, whose exception the guard reports
// as a bad model.
json parse_model(const std::string& text) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxModelDepth) throw EngineError(msg::kBadModel);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return json::parse(text);
}

// Notes that replace a lock's reason once the user chose to edit anyway.
const char* unlocked_note(const std::string& reason) {
  if (reason == msg::kProtected) return "문서 보호 설정은 저장할 때 그대로 유지됩니다.";
  if (reason == msg::kSigned) return "변경하여 저장하면 전자서명이 제거됩니다.";
  if (reason == msg::kRepaired) return "변경하여 저장하면 복구한 내용만 새 패키지로 저장됩니다.";
  return "";
}

}  // namespace

Engine::Engine(std::unique_ptr<ZipPort> zip) : zip_(std::move(zip)) {}

Result Engine::open_session(std::string bytes, bool is_new) {
  if (bytes.size() > kMaxFileSize) throw EngineError(msg::kFileTooLarge);
  // Parts stay compressed until they are needed: the package is held once, as it came.
  Session s;
  s.is_new = is_new;
  // The id must be taken before the bytes are moved into the session.
  s.source_id = package_id(bytes);
  s.source = std::move(bytes);
  ZipRead read = zip_->read(s.source, ZipLimits{}, true);
  s.pkg = Package(std::move(read.entries), s.source, zip_.get());
  s.repaired = read.damaged;
  if (read.damaged) s.damaged_parts.push_back("");
  ReadOutput out = read_document(s);
  s.open = true;
  // The session is replaced only here, after every step that reads the file; an exception before
  // this point discards just the local one.
  s_ = std::move(s);
  Result r;
  r.model = std::move(out.model);
  r.fonts = std::move(out.fonts);
  r.has_model = true;
  return r;
}

Result Engine::new_document() {
  return guarded([&] { return open_session(zip_->write(blank_package()), true); });
}

Result Engine::open(std::string bytes) {
  return guarded([&] {
    // A failed open leaves the previous document as it was.
    return open_session(std::move(bytes), false);
  });
}

// Normalizes the caller's model in place and fills before with the model as read, so save can hand
// both to the writer.
Plan Engine::make_plan(json& model, json& before) {
  if (!s_.open) throw EngineError(msg::kNoDocument);
  normalize_model(model, s_);
  before = json::parse(s_.as_read);
  Plan plan = plan_save(model, before, s_);
  // Patches would build on the damaged source, so a changed repaired document is always written in
  // full. An unchanged one keeps its plan.
  if (s_.repaired && plan.changed()) {
    plan.mode = "general";
    plan.patches.clear();
    if (plan.reasons.empty()) plan.reasons.push_back(kRepairedSave);
  }
  return plan;
}

Result Engine::plan(const std::string& model_json) {
  return guarded([&] {
    json model = parse_model(model_json);
    json before;
    Plan p = make_plan(model, before);
    Result r;
    r.plan_json = p.to_json().dump();
    r.has_plan = true;
    return r;
  });
}

// The mode and the number of fonts are checked before the model is parsed.
Result Engine::save(const std::string& model_json, const std::string& mode, const std::vector<FontToEmbed>& fonts) {
  return guarded([&] {
    if (mode != "auto" && mode != "general") throw EngineError(msg::kBadSaveMode);
    if (fonts.size() > kMaxEmbeddedFaces) throw EngineError(msg::kTooManyFaces);
    json model = parse_model(model_json);
    json before;
    Plan p = make_plan(model, before);
    // A locked document can still be saved as long as neither the model nor the fonts change
    // anything.
    if ((p.changed() || !fonts.empty()) && s_.read_only) throw EngineError(msg::kReadOnlySave);
    std::string used = mode == "general" ? "general" : p.mode;
    // "auto" does not switch to a full rewrite by itself: the caller gets the code and the plan,
    // and can save again with "general".
    if (mode == "auto" && p.mode == "general")
      throw EngineError(msg::kGeneralRequired, "GENERAL_EXPORT_REQUIRED", p.to_json().dump());
    SaveResult saved = write_package(s_, before, model, p, used, fonts, *zip_);
    Result r;
    r.data = std::move(saved.bytes);
    // Invalid UTF-8 in the report is replaced; the default handler would throw and lose a finished
    // save.
    r.report = saved.report.dump(-1, ' ', false, json::error_handler_t::replace);
    r.has_data = true;
    return r;
  });
}

Result Engine::original() {
  return guarded([&] {
    if (!s_.open) throw EngineError(msg::kNoDocument);
    Result r;
    r.data = s_.source;
    r.has_data = true;
    return r;
  });
}

// Warnings that state a lock move to reasons, and a note takes their place if there is one. A
// second call finds the lock gone and returns the same model with no reasons.
Result Engine::allow_edit() {
  return guarded([&] {
    if (!s_.open) throw EngineError(msg::kNoDocument);
    json reasons = json::array();
    json model = json::parse(s_.as_read);
    if (s_.read_only) {
      std::vector<std::string> warnings;
      for (auto& w : s_.warnings) {
        bool lock = std::find(s_.lock_reasons.begin(), s_.lock_reasons.end(), w) != s_.lock_reasons.end();
        if (lock) {
          reasons.push_back(w);
          std::string note = unlocked_note(w);
          if (!note.empty()) warnings.push_back(note);
        } else {
          warnings.push_back(w);
        }
      }
      s_.warnings = warnings;
      s_.read_only = false;
      model["warnings"] = warnings;
      model["readOnly"] = false;
      model["forcedEdit"] = true;
      // Later plans compare with this text, so it must carry the same flags as the model returned
      // below.
      s_.as_read = model.dump(-1, ' ', false, json::error_handler_t::replace);
    }
    Result r;
    r.model = expand_media(s_.as_read, s_);
    r.has_model = true;
    r.reasons = reasons.dump();
    return r;
  });
}

}  // namespace kova::writer
