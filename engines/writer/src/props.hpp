// Run, paragraph, table and section properties between WordprocessingML and the model.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "kova/xml/xml.h"
#include "ooxml.hpp"

namespace kova::writer {

using json = nlohmann::json;

struct ThemeFonts {
  std::string major_latin, minor_latin, major_ea, minor_ea, major_cs, minor_cs;
  std::string resolve(std::string_view theme_name) const;
};

// Parsing of attribute values.
bool on_off(const xml::Document& d, const Ns& ns, uint32_t el);
double twips_to_pt(std::string_view v);
bool parse_number(std::string_view v, double& out);
json round_pt(double v);  // a number with at most 4 decimals

json read_marks(const xml::Document& d, const Ns& ns, uint32_t rpr, const ThemeFonts& theme);
json read_para(const xml::Document& d, const Ns& ns, uint32_t ppr, const ThemeFonts& theme);
json read_border(const xml::Document& d, const Ns& ns, uint32_t el);
json read_borders(const xml::Document& d, const Ns& ns, uint32_t el);
json read_width(const xml::Document& d, const Ns& ns, uint32_t el);
json read_table_props(const xml::Document& d, const Ns& ns, uint32_t tblpr);
json read_row_props(const xml::Document& d, const Ns& ns, uint32_t trpr);
json read_cell_props(const xml::Document& d, const Ns& ns, uint32_t tcpr);
json read_change(const xml::Document& d, const Ns& ns, uint32_t el, const char* kind);

// Writing: property elements from the model, merged with the source element when one is given
// (its children and attributes the model does not hold are kept, in schema order).
struct Src {
  const xml::Document* d = nullptr;
  const Ns* ns = nullptr;
  uint32_t el = xml::kNone;
};
// `format_change`: nullptr keeps the source's w:rPrChange; a JSON value (null removes it) replaces it.
void write_marks(xml::Writer& w, const json& marks, Src src, const char* qname = "w:rPr",
                 const json* format_change = nullptr);
void write_para(xml::Writer& w, const json& para, Src src, const std::string& extra_children);
void write_table_props(xml::Writer& w, const json& props, Src src);
void write_row_props(xml::Writer& w, const json& props, Src src);
void write_cell_props(xml::Writer& w, const json& props, Src src);
void write_change_attrs(xml::Writer& w, const json& change);
// w:sectPr; `references` holds the header and footer reference elements already written.
void write_section(xml::Writer& w, const json& section, Src src, const std::string& references);
void write_style(xml::Writer& w, const json& style, Src src);
void write_doc_defaults(xml::Writer& w, const json& defaults, Src src);
// Settings part with the given changes applied to the source's settings.
struct SettingsChange {
  const json* track_changes = nullptr;
  const json* default_tab = nullptr;
  bool embed_fonts = false;
  bool subset_fonts = false;
};
std::string write_settings(const xml::Document& src, const SettingsChange& change);
std::string pt_to_twips(const json& v);
std::string num_text(double v);

}  // namespace kova::writer
