// The engine's script interface: embind functions, gathered into the global KovaWasm when the
// program runs.
#include <emscripten.h>
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include "engine.hpp"

using emscripten::val;
using kova::writer::Engine;
using kova::writer::FontToEmbed;
using kova::writer::Result;

namespace {

// Built on the first call and kept for as long as the program runs. The bound functions share this
// one engine, so what one call leaves in it is there for the next.
Engine& engine() {
  static Engine e;
  return e;
}

// The last model text handed out; the script side decodes it straight away and releases it.
std::string& model_text() {
  static std::string text;
  return text;
}

// Swapping with an empty temporary frees the buffer, where clear() could keep its capacity. Views
// made over the old text must not be read afterwards.
void release_model() {
  std::string().swap(model_text());
}

// Makes a real copy on the script side: the array is allocated there, then filled from a temporary
// view. The result stays good after s is gone.
val bytes_to_js(const std::string& s) {
  val out = val::global("Uint8Array").new_(s.size());
  out.call<void>("set", val(emscripten::typed_memory_view(s.size(), reinterpret_cast<const uint8_t*>(s.data()))));
  return out;
}

// Takes the result by value so that the model text can be moved out of it. A failure returns early
// with error fields only; a success carries the parts its has_ flags announce.
val to_js(Result r) {
  val o = val::object();
  o.set("ok", r.ok);
  if (!r.ok) {
    o.set("error", r.error);
    o.set("code", r.code);
    // On failure the plan comes from r.plan; on success the same key is filled from r.plan_json.
    if (!r.plan.empty()) o.set("plan", r.plan);
    return o;
  }
  if (r.has_model) {
    // A view, not a copy: large models decode much faster with the platform's text decoder.
    model_text() = std::move(r.model);
    // The view points into model_text() rather than r, because r dies on return. It holds until
    // that string changes or the program's memory grows.
    o.set("modelBytes", val(emscripten::typed_memory_view(model_text().size(),
                                                           reinterpret_cast<const uint8_t*>(model_text().data()))));
    val fonts = val::array();
    for (auto& f : r.fonts) {
      val face = val::object();
      // Copied, unlike the model, since r.fonts ends with this call.
      face.set("bytes", bytes_to_js(f.bytes));
      face.set("family", f.family);
      face.set("weight", f.weight);
      face.set("style", f.style);
      face.set("editable", f.editable);
      face.set("subsetted", f.subsetted);
      face.set("altName", f.alt_name);
      fonts.call<void>("push", face);
    }
    o.set("embeddedFonts", fonts);
    if (!r.reasons.empty()) o.set("reasons", r.reasons);
  }
  if (r.has_plan) o.set("plan", r.plan_json);
  if (r.has_data) {
    o.set("data", bytes_to_js(r.data));
    if (!r.report.empty()) o.set("report", r.report);
  }
  return o;
}

val new_document() { return to_js(engine().new_document()); }
val open_document(std::string bytes) { return to_js(engine().open(std::move(bytes))); }
val plan_save(std::string model) { return to_js(engine().plan(model)); }
val original() { return to_js(engine().original()); }
val allow_edit() { return to_js(engine().allow_edit()); }

// Anything but an array counts as no fonts. Only strings are taken for the text fields: a weight
// passed as the number 700 becomes "400".
val save(std::string model, std::string mode, val fonts) {
  std::vector<FontToEmbed> list;
  if (fonts.isArray()) {
    unsigned n = fonts["length"].as<unsigned>();
    for (unsigned i = 0; i < n; ++i) {
      val f = fonts[i];
      FontToEmbed face;
      face.family = f["family"].isString() ? f["family"].as<std::string>() : std::string();
      face.weight = f["weight"].isString() ? f["weight"].as<std::string>() : std::string("400");
      face.style = f["style"].isString() ? f["style"].as<std::string>() : std::string("normal");
      val bytes = f["bytes"];
      // A face without bytes still joins the list, with empty data.
      if (!bytes.isUndefined() && !bytes.isNull()) face.bytes = bytes.as<std::string>();
      list.push_back(std::move(face));
    }
  }
  return to_js(engine().save(model, mode, list));
}

}  // namespace

// The script below calls these names on Module, so a rename here must be made there too.
EMSCRIPTEN_BINDINGS(kova_writer) {
  emscripten::function("newDocument", &new_document);
  emscripten::function("open", &open_document);
  emscripten::function("save", &save);
  emscripten::function("planSave", &plan_save);
  emscripten::function("original", &original);
  emscripten::function("allowEdit", &allow_edit);
  emscripten::function("releaseModel", &release_model);
}

// The worker looks for this object once the program has run.
EM_JS(void, kova_define_engine_global, (const char* version), {
  // Model texts cross as UTF-8 bytes: the platform's encoder and decoder are much faster than
  // copying strings character by character.
  var encoder = new TextEncoder();
  var decoder = new TextDecoder();
  function finish(result) {
    // Order matters: decoding makes an independent string, and only then may the bytes be freed.
    // Deleting the field keeps callers from holding a view of freed memory.
    if (result.modelBytes !== undefined) {
      result.model = decoder.decode(result.modelBytes);
      delete result.modelBytes;
      Module.releaseModel();
    }
    return result;
  }
  function text(value) {
    // Values that are not strings pass unchanged, so a caller may hand over a model it has already
    // encoded.
    return typeof value === 'string' ? encoder.encode(value) : value;
  }
  globalThis.KovaWasm = {
    version: UTF8ToString(version),
    newDocument: function() { return finish(Module.newDocument()); },
    open: function(bytes) { return finish(Module.open(bytes)); },
    save: function(model, mode, fonts) { return Module.save(text(model), mode, fonts || []); },
    planSave: function(model) { return Module.planSave(text(model)); },
    original: function() { return Module.original(); },
    allowEdit: function() { return finish(Module.allowEdit()); },
  };
});

int main() {
  // Embind registrations run as static initialisers, before main, so the Module functions exist by
  // the time the global is defined.
  kova_define_engine_global(kova::writer::kEngineVersion);
  return 0;
}
