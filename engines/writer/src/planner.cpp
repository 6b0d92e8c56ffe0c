/*
 * Compares the edited model with the model as read and chooses the narrowest way to save: keep the
 * original, rewrite comments, patch text nodes or write the whole document. One Planner walks
 * body, headers, footers and notes, collecting new texts by text node number and a reason for each
 * difference it finds that a text patch cannot express. A single reason is enough to force general
 * mode, which discards the patches. Before that, normalize_model() checks an incoming model and
 * brings known media into reference form in place.
 */
#include "planner.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "codec.hpp"
#include "errors.hpp"
#include "json_util.hpp"
#include "messages.hpp"
#include "reader.hpp"

namespace kova::writer {

namespace R = msg::reason;

// Comments mode is reached with an empty reason list, so its reason is filled in here. The node
// count is reported for precision mode only.
json Plan::to_json() const {
  json j = json::object();
  j["mode"] = mode;
  j["reason"] = reasons.empty() ? (mode == "comments" ? std::string(R::kComments) : std::string()) : reasons.front();
  j["reasons"] = reasons;
  j["changedTextNodes"] = mode == "precision" ? patches.size() : 0;
  return j;
}

namespace {

// Recurses through objects and arrays at any depth, but looks only at strings under "src" or
// "preview". An image data URL whose hash is not in the session stays as it is.
void normalize_media(json& v, const Session& s) {
  if (v.is_object()) {
    for (auto& [key, value] : v.items()) {
      if ((key == "src" || key == "preview") && value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text.rfind(kMediaRefPrefix, 0) == 0) {
          if (!s.media.count(text.substr(kMediaRefPrefix.size()))) throw EngineError(msg::kUnknownMedia);
        } else if (text.rfind("data:image/", 0) == 0) {
          // The hash covers the whole data URL text, not the decoded image. `text` refers into
          // `value`, so it must be computed before `value` is overwritten.
          std::string hash = sha256_hex(text);
          if (s.media.count(hash)) value = std::string(kMediaRefPrefix) + hash;
        }
        continue;
      }
      normalize_media(value, s);
    }
  } else if (v.is_array()) {
    for (auto& e : v) normalize_media(e, s);
  }
}

// The unsigned type matters: UTF-8 bytes from 0x80 up would be negative as signed char and count
// as control characters. Tab and newline do count.
bool has_control(const std::string& t) {
  for (unsigned char c : t)
    if (c < 0x20) return true;
  return false;
}

json without(const json& o, std::initializer_list<const char*> keys) {
  json c = o;
  if (c.is_object())
    for (const char* k : keys) c.erase(k);
  return c;
}


// In the comparison methods `a` is the model as read and `b` the edited one. A difference ends up
// in patches_ if it is a plain text edit, otherwise as a reason in the plan.
class Planner {
 public:
  explicit Planner(Plan& plan) : plan_(plan) {}

  // Inside an area the area's own name replaces the specific reason. Duplicates are dropped and
  // order is kept, since to_json() reports the first one as the main reason.
  void reason(const char* r) {
    std::string t = area_ ? area_ : r;
    if (std::find(plan_.reasons.begin(), plan_.reasons.end(), t) == plan_.reasons.end()) plan_.reasons.push_back(t);
  }

  // Blocks are paired by position, which requires equal ids in equal order. Going from ids 1, 2 to
  // 2, 1 gives kParaFormat, and from 1, 2 to 1, 3 gives kStructure; both stop here without
  // descending. Multisets make repeated ids count.
  void blocks(const json& a, const json& b) {
    if (a == b) return;
    if (!a.is_array() || !b.is_array()) return reason(R::kStructure);
    bool same_ids = a.size() == b.size();
    for (size_t i = 0; same_ids && i < a.size(); ++i) same_ids = member(a[i], "id") == member(b[i], "id");
    if (!same_ids) {
      std::multiset<std::string> ia, ib;
      for (auto& x : a) ia.insert(member(x, "id").dump());
      for (auto& x : b) ib.insert(member(x, "id").dump());
      return reason(ia == ib ? R::kParaFormat : R::kStructure);
    }
    for (size_t i = 0; i < a.size(); ++i) block(a[i], b[i]);
  }

  void block(const json& a, const json& b) {
    if (a == b) return;
    if (member(a, "type") != member(b, "type")) return reason(R::kStructure);
    const std::string type = member(a, "type").is_string() ? member(a, "type").get<std::string>() : "";
    if (type == "paragraph") return paragraph(a, b);
    if (type == "table") return table(a, b);
    reason(R::kEmbedded);
  }

  // The first three checks give specific reasons; the comparison without those keys catches a
  // change in any other property. Runs are compared even after a reason was found.
  void paragraph(const json& a, const json& b) {
    if (member(a, "para") != member(b, "para")) reason(R::kParaFormat);
    if (member(a, "markChange") != member(b, "markChange")) reason(R::kRunFormat);
    if (member(a, "section") != member(b, "section")) reason(R::kSections);
    if (without(a, {"para", "markChange", "section", "runs"}) != without(b, {"para", "markChange", "section", "runs"}))
      reason(R::kParaFormat);
    runs(member(a, "runs"), member(b, "runs"));
  }

  // Pairs runs in two ways: those with a text node number "tn" by that number, the others by
  // content and order. Source runs left over are then judged as deletions. If the source has tn 4
  // "Hello" and tn 5 " you", and the page returns only tn 4 "Hallo", the patches are 4 to "Hallo"
  // and 5 to the empty string, with no reason recorded.
  void runs(const json& a, const json& b) {
    if (a == b) return;
    if (!a.is_array() || !b.is_array()) return reason(R::kStructure);
    std::unordered_map<size_t, size_t> by_tn;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].is_object() && a[i].contains("tn") && a[i]["tn"].is_number_unsigned())
        by_tn[a[i]["tn"].get<size_t>()] = i;
    std::vector<bool> used(a.size(), false);
    std::vector<size_t> seq;
    size_t next_object = 0;
    for (const json& r : b) {
      if (!r.is_object()) return reason(R::kStructure);
      if (r.contains("tn")) {
        if (!r["tn"].is_number_unsigned()) return reason(R::kTextOrder);
        size_t tn = r["tn"].get<size_t>();
        auto it = by_tn.find(tn);
        // Each text node can be claimed once. A run split into two with the same tn fails on its
        // second half, because one node cannot hold two runs.
        if (it == by_tn.end() || used[it->second]) {
          reason(R::kTextOrder);
          continue;
        }
        size_t ai = it->second;
        used[ai] = true;
        seq.push_back(ai);
        const json& old = a[ai];
        // Only the text may differ for a patch; a change in any other key of the run needs more
        // than new node text.
        if (without(old, {"text"}) != without(r, {"text"})) reason(R::kRunFormat);
        const json& text = member(r, "text");
        if (!text.is_string()) {
          reason(R::kRunFormat);
          continue;
        }
        if (text != member(old, "text")) {
          // WordprocessingML writes tabs and line breaks as elements of their own, so text
          // containing control characters cannot go into a text node as it is.
          if (has_control(text.get<std::string>())) reason(R::kControlText);
          else if (!area_ || area_ == R::kHeaderFooter || area_ == R::kNotes) patches_[tn] = text.get<std::string>();
        }
        continue;
      }
      // Anything without a source text node must match a source run exactly, in order; a text
      // box may differ in its paragraphs, which are compared as blocks.
      size_t j = next_object;
      while (j < a.size() && (used[j] || a[j].contains("tn") || (a[j] != r && !same_box(a[j], r)))) ++j;
      if (j < a.size()) {
        used[j] = true;
        seq.push_back(j);
        // Matching never goes back. For source objects X, Y and edited order Y, X, Y takes index 1
        // and the search for X starts at 2, so X is reported as an unmatched object and its source
        // run as deleted.
        next_object = j + 1;
        if (a[j] != r) blocks(member(a[j], "blocks"), member(r, "blocks"));
        continue;
      }
      if (member(r, "type") == "text") {
        if (member(r, "text") == "") continue;  // an empty run writes nothing
        reason(R::kNewText);
      } else {
        reason(R::kObjects);
      }
    }
    for (size_t i = 0; i < a.size(); ++i) {
      if (used[i]) continue;
      if (a[i].contains("tn")) {
        // A source text node the page dropped: its text becomes empty.
        if (member(a[i], "text") != "") patches_[a[i]["tn"].get<size_t>()] = "";
      } else if (member(a[i], "type") == "text") {
        reason(R::kRunFormat);  // tracked deletions and special characters
      } else {
        reason(R::kObjectDeleted);
      }
    }
    // Source positions must rise strictly. A sequence 0, 2, 1 means that runs were reordered,
    // which patches to single nodes cannot do.
    for (size_t i = 1; i < seq.size(); ++i)
      if (seq[i] <= seq[i - 1]) reason(R::kTextOrder);
  }

  // Accepts two boxes as the same when everything outside "blocks" is equal and the source box has
  // "locked" set to false.
  static bool same_box(const json& a, const json& b) {
    return member(a, "blocks").is_array() && member(b, "blocks").is_array() && member(a, "locked") == false &&
           without(a, {"blocks"}) == without(b, {"blocks"});
  }

  // Rows and cells are paired by position, with "sid" confirming that a pair belongs together. A
  // different row count stops the comparison, while changed cell properties still let the cell's
  // blocks be compared.
  void table(const json& a, const json& b) {
    if (member(a, "table") != member(b, "table")) reason(R::kRowProps);
    if (without(a, {"table", "rows"}) != without(b, {"table", "rows"})) reason(R::kParaFormat);
    const json& ra = member(a, "rows");
    const json& rb = member(b, "rows");
    if (!ra.is_array() || !rb.is_array() || ra.size() != rb.size()) return reason(R::kRows);
    for (size_t i = 0; i < ra.size(); ++i) {
      const json& x = ra[i];
      const json& y = rb[i];
      if (x == y) continue;
      if (member(x, "sid") != member(y, "sid")) {
        reason(R::kRows);
        continue;
      }
      if (member(x, "row") != member(y, "row")) reason(R::kRowProps);
      const json& ca = member(x, "cells");
      const json& cb = member(y, "cells");
      if (!ca.is_array() || !cb.is_array() || ca.size() != cb.size()) {
        reason(R::kCellProps);
        continue;
      }
      for (size_t k = 0; k < ca.size(); ++k) {
        if (ca[k] == cb[k]) continue;
        if (member(ca[k], "sid") != member(cb[k], "sid") || member(ca[k], "cell") != member(cb[k], "cell"))
          reason(R::kCellProps);
        blocks(member(ca[k], "blocks"), member(cb[k], "blocks"));
      }
    }
  }

  // Blocks of headers, footers and notes: text edits may still be patched, anything else counts
  // as a change of that area.
  void area(const char* r, const json& a, const json& b) {
    // The previous value is restored because reason() and runs() read area_ as context for
    // everything compared below this call.
    const char* saved = area_;
    area_ = r;
    blocks(a, b);
    area_ = saved;
  }

  void keyed_areas(const char* r, const json& a, const json& b) {
    if (a == b) return;
    if (!a.is_object() || !b.is_object() || a.size() != b.size()) return reason(r);
    for (auto& [key, x] : a.items()) {
      // Equal sizes plus every source key being present prove that both key sets are the same. The
      // check also has to precede b[key], since a const JSON object must not be indexed with a
      // missing key.
      if (!b.contains(key)) return reason(r);
      const json& y = b[key];
      if (without(x, {"blocks"}) != without(y, {"blocks"})) reason(r);
      area(r, member(x, "blocks"), member(y, "blocks"));
    }
  }

  // Notes are paired by position, so an added or removed note is a reason by itself, while text
  // edits inside a note can remain patches.
  void notes(const json& a, const json& b) {
    if (a == b) return;
    if (!a.is_array() || !b.is_array() || a.size() != b.size()) return reason(R::kNotes);
    for (size_t i = 0; i < a.size(); ++i) {
      if (without(a[i], {"blocks"}) != without(b[i], {"blocks"})) reason(R::kNotes);
      area(R::kNotes, member(a[i], "blocks"), member(b[i], "blocks"));
    }
  }

  std::map<size_t, std::string>& patches() { return patches_; }

 private:
  Plan& plan_;
  // Null while the body is being compared.
  const char* area_ = nullptr;
  std::map<size_t, std::string> patches_;
};

}  // namespace

// Shape, version and source are checked first, so a model that fails one of these checks is left
// unmodified.
void normalize_model(json& model, const Session& s) {
  if (!model.is_object() || !model.contains("blocks") || !model["blocks"].is_array())
    throw EngineError(msg::kBadModel);
  if (member(model, "modelVersion") != kModelVersion) throw EngineError(msg::kUnsupportedModel);
  if (member(model, "sourceId") != s.source_id) throw EngineError(msg::kSourceChanged);
  normalize_media(model, s);
}

Plan plan_save(const json& now, const json& before, const Session& s) {
  Plan plan;
  Planner p(plan);
  p.blocks(member(before, "blocks"), member(now, "blocks"));
  if (member(before, "page") != member(now, "page")) p.reason(R::kPage);
  if (member(before, "sections") != member(now, "sections")) p.reason(R::kSections);
  p.keyed_areas(R::kHeaderFooter, member(before, "headerFooter"), member(now, "headerFooter"));
  p.notes(member(before, "footnotes"), member(now, "footnotes"));
  // Drops "resolved" from each style, so a difference there alone does not count as a style
  // change.
  auto styles_without_resolved = [](const json& st) {
    json out = json::array();
    if (st.is_array())
      for (auto& x : st) out.push_back(without(x, {"resolved"}));
    return out;
  };
  if (styles_without_resolved(member(before, "styles")) != styles_without_resolved(member(now, "styles")) ||
      member(before, "styleDefaults") != member(now, "styleDefaults"))
    p.reason(R::kStyles);
  if (member(before, "numberings") != member(now, "numberings")) p.reason(R::kNumbering);
  if (member(before, "trackChanges") != member(now, "trackChanges")) p.reason(R::kTrackSetting);
  if (member(before, "defaultTab") != member(now, "defaultTab")) p.reason(R::kParaFormat);
  if (member(before, "managedObjects") != member(now, "managedObjects")) p.reason(R::kEmbedded);
  plan.comments_changed = member(before, "comments") != member(now, "comments");
  plan.patches = std::move(p.patches());

  if (plan.comments_changed) {
    // Comments mode rewrites the comment parts only; a comment that disappeared still has its
    // marks in the body, so that needs the whole document.
    std::set<std::string> now_ids;
    // Ids are compared as serialized JSON, which keeps the number 1 distinct from the string "1".
    for (auto& c : member(now, "comments")) now_ids.insert(member(c, "id").dump());
    for (auto& c : member(before, "comments"))
      if (!now_ids.count(member(c, "id").dump())) p.reason(R::kComments);
    if (!member(now, "comments").is_array()) p.reason(R::kComments);
  }
  // The order of the cases matters: reasons outrank everything, and comment changes together with
  // text patches also need general mode, since neither narrow mode covers both.
  if (!plan.reasons.empty()) {
    plan.mode = "general";
  } else if (plan.comments_changed && !plan.patches.empty()) {
    plan.mode = "general";
    plan.reasons.push_back(R::kComments);
  } else if (plan.comments_changed) {
    plan.mode = "comments";
  } else if (!plan.patches.empty()) {
    // Both limits are inclusive: a source of exactly 32 MiB can still be patched, one byte more
    // switches to general mode.
    if (s.source.size() < kPrecisionMin || s.source.size() > kPrecisionMax) {
      plan.mode = "general";
      plan.reasons.push_back("정밀 저장 크기 제한 초과");
    } else {
      plan.mode = "precision";
    }
  } else {
    plan.mode = "original";
  }
  // General mode writes from the model, so no patches may remain. comments_changed keeps its
  // value.
  if (plan.mode == "general") plan.patches.clear();
  return plan;
}

}  // namespace kova::writer
