// Workbook globals: sheets, shared strings, fonts, formats, XFs, styles,
// palette, names and the link tables formulas refer through.
#include <algorithm>
#include <cstring>
#include <set>

#include "bytes.h"
#include "text.h"
#include "xls/biff.h"
#include "xls/reader.h"

namespace kova::legacy::xls {

namespace {

// Colour indexes 8..63 when the file has no PALETTE record.
constexpr uint32_t kDefaultPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// The position in this table is the code a built-in name stores as its single character, so the
// order is fixed: code 6 gives Print_Area. Inserting or sorting entries would rename the built-in
// names of the files read.
const char* const kBuiltinNames[] = {"Consolidate_Area", "Auto_Open",     "Auto_Close",      "Extract",
                                     "Database",         "Criteria",      "Print_Area",      "Print_Titles",
                                     "Recorder",         "Data_Form",     "Auto_Activate",   "Auto_Deactivate",
                                     "Sheet_Title",      "_FilterDatabase"};

// The first n code points of a UTF-8 string.
std::string first_chars(const std::string& s, size_t n) {
  size_t k = 0, count = 0;
  while (k < s.size() && count < n) {
    // Steps over a lead byte, then the loop below takes its continuation bytes (10xxxxxx), so the
    // cut never splits a character. For "aéb" with n = 2, k goes 1, then 3, and the result is the
    // three bytes of "aé".
    ++k;
    while (k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) ++k;
    ++count;
  }
  return s.substr(0, k);
}

// Reads the fields in stored order, since the cursor only moves forward. The caller keeps the font
// even when the record is cut short, so the fonts after it keep their index.
Font read_font(const Record& r) {
  RecordCursor c(r);
  Font f;
  f.height = c.u16();
  uint16_t grbit = c.u16();
  f.italic = grbit & 0x02;
  f.strike = grbit & 0x08;
  f.outline = grbit & 0x10;
  f.shadow = grbit & 0x20;
  f.color = c.u16();
  // The file stores a weight, not a flag: 700 sets bold, 400 does not.
  f.bold = c.u16() >= 600;
  f.script = uint8_t(c.u16());
  f.underline = c.u8();
  f.family = c.u8();
  f.charset = c.u8();
  c.u8();
  std::string name = c.unicode8();
  // A missing or unreadable name leaves the default from Font in place.
  if (c.ok() && !name.empty()) f.name = name;
  return f;
}

// Unpacks one XF from exactly 20 bytes: 10 bytes of single fields, two 32-bit words for borders
// and pattern, and 16 bits for the fill colours. There is no ok() test here because the caller
// passes only records of at least that size.
Xf read_xf(const Record& r) {
  RecordCursor c(r);
  Xf x;
  x.font = c.u16();
  x.format = c.u16();
  uint16_t type = c.u16();
  x.locked = type & 0x0001;
  x.hidden = type & 0x0002;
  x.style = type & 0x0004;
  // The upper 12 bits hold the parent index; the low bits are the flags taken above.
  x.parent = type >> 4;
  uint8_t align = c.u8();
  x.halign = align & 7;
  x.wrap = align & 0x08;
  x.valign = (align >> 4) & 7;
  x.justify_last = align & 0x80;
  x.rotation = c.u8();
  uint8_t indent = c.u8();
  x.indent = indent & 0x0F;
  x.shrink = indent & 0x10;
  x.read_order = (indent >> 6) & 3;
  // The low two bits are not part of the mask, so after the shift bit 0 is the number flag, in the
  // order listed at Xf::used.
  x.used = c.u8() >> 2;
  uint32_t b1 = c.u32();
  uint32_t b2 = c.u32();
  uint16_t fill = c.u16();
  // Line styles take 4 bits and colours 7. A b1 of 0x21 gives left style 1 and right style 2. The
  // first word holds the left and right colours and the diagonal flags; the top, bottom and
  // diagonal colours come from the second, with the diagonal style above them.
  x.border[0] = b1 & 0x0F;
  x.border[1] = (b1 >> 4) & 0x0F;
  x.border[2] = (b1 >> 8) & 0x0F;
  x.border[3] = (b1 >> 12) & 0x0F;
  x.border_color[0] = (b1 >> 16) & 0x7F;
  x.border_color[1] = (b1 >> 23) & 0x7F;
  x.diag_down = (b1 >> 30) & 1;
  x.diag_up = (b1 >> 31) & 1;
  x.border_color[2] = b2 & 0x7F;
  x.border_color[3] = (b2 >> 7) & 0x7F;
  x.border_color[4] = (b2 >> 14) & 0x7F;
  x.border[4] = (b2 >> 21) & 0x0F;
  x.pattern = (b2 >> 26) & 0x3F;
  x.fg = fill & 0x7F;
  x.bg = (fill >> 7) & 0x7F;
  return x;
}

void read_sst(const Record& r, Workbook& wb) {
  RecordCursor c(r);
  c.u32();  // total references
  uint32_t unique = c.u32();
  // Reserve by what the record can hold, not by what it claims.
  wb.sst.reserve(std::min<size_t>(unique, r.size / 3 + 1));
  // Strings have no length index, so each starts where the previous one ended. Once one fails to
  // read, the start of the next is unknown and the loop stops, keeping those already read. Cells
  // refer to strings by position, so none may be skipped.
  for (uint32_t i = 0; i < unique && c.left() > 0; ++i) {
    SharedString s;
    s.text = c.rich(&s.runs);
    if (!c.ok()) break;
    wb.sst.push_back(std::move(s));
  }
}

// The name is added even when its record is cut short, because formulas refer to names by position
// and a gap would shift the later ones.
void read_name(const Record& r, Workbook& wb) {
  RecordCursor c(r);
  uint16_t flags = c.u16();
  c.u8();  // keyboard shortcut
  uint8_t cch = c.u8();
  uint16_t cce = c.u16();
  c.u16();
  uint16_t itab = c.u16();
  c.skip(4);
  DefinedName n;
  n.hidden = flags & 0x0001;
  n.function = flags & 0x0002 || flags & 0x0008;
  n.builtin = flags & 0x0020;
  n.itab = itab;
  uint8_t opt = c.u8();
  std::string name = c.chars(cch, opt & 1);
  if (n.builtin) {
    // A built-in name's text is one character holding its code. An empty text becomes 0xFF, which
    // lies outside the table and so takes the numbered fallback.
    unsigned code = name.empty() ? 0xFF : static_cast<unsigned char>(name[0]);
    n.name = code < sizeof(kBuiltinNames) / sizeof(kBuiltinNames[0]) ? std::string("_xlnm.") + kBuiltinNames[code]
                                                                     : "_xlnm.Builtin_" + std::to_string(code);
  } else {
    n.name = name;
  }
  n.cce = cce;
  if (c.ok() && c.left() > 0) {
    // Takes the rest of the record, not just cce bytes, because the extra data of the tokens
    // follows them directly. cce then marks where one ends and the other begins.
    size_t left = c.left();
    const uint8_t* p = c.bytes(left);
    n.tokens.assign(p, p + left);
  }
  // Keeps cce within the tokens held, so that splitting them at cce cannot run past the end.
  if (n.tokens.size() < cce) n.cce = uint16_t(n.tokens.size());
  wb.names.push_back(std::move(n));
}

void read_supbook(const Record& r, Workbook& wb) {
  RecordCursor c(r);
  c.u16();  // sheet count
  uint16_t marker = c.u16();
  SupBook sb;
  // The second field is either one of two fixed markers or the length of an encoded path. Lengths
  // of 1 to 255 mean a link to another document, and the markers lie above that range, so the
  // tests cannot overlap.
  if (marker == 0x0401) sb.kind = SupBook::Kind::Self;
  else if (marker == 0x3A01) sb.kind = SupBook::Kind::AddIn;
  else if (marker >= 0x0001 && marker <= 0x00FF) sb.kind = SupBook::Kind::External;
  else sb.kind = SupBook::Kind::Other;
  wb.supbooks.push_back(std::move(sb));
}

void read_externname(const Record& r, Workbook& wb) {
  // An EXTERNNAME belongs to the SUPBOOK read last, so one that comes before any SUPBOOK has no
  // owner and is dropped.
  if (wb.supbooks.empty()) return;
  RecordCursor c(r);
  c.u16();  // flags
  c.skip(4);
  std::string name = c.unicode8();
  // An unreadable name still takes a slot as an empty string, so the names after it keep their
  // position.
  wb.supbooks.back().names.push_back(c.ok() ? name : std::string());
}

}  // namespace

ReadStatus read_globals(const uint8_t* stream, size_t size, Workbook& wb, Report& report, std::string& error) {
  // The defaults go in first; a PALETTE record later overwrites only the entries it contains.
  std::memcpy(wb.palette, kDefaultPalette, sizeof wb.palette);
  RecordReader rr(stream, size, 0, size);
  Record r;
  // The size test comes before the two le16 reads below, which need four bytes.
  if (!rr.next(r) || r.type != rt::kBof || r.size < 4) {
    error = "Workbook stream does not start with a BOF record";
    return ReadStatus::Malformed;
  }
  uint16_t version = le16(r.data), dt = le16(r.data + 2);
  if (version != 0x0600) {
    error = "only Excel 97-2003 (BIFF8) workbooks are supported";
    return ReadStatus::Unsupported;
  }
  if (dt != 0x0005) {
    error = "Workbook stream does not start with workbook globals";
    return ReadStatus::Malformed;
  }
  int depth = 0;
  bool ended = false;
  while (rr.next(r)) {
    // Tested before the depth check, so it ends reading at any nesting level. What was read up to
    // here stays in wb, but the status tells the caller not to use it as a whole workbook.
    if (r.type == rt::kFilePass) {
      error = "encrypted XLS FILEPASS is unsupported";
      return ReadStatus::Encrypted;
    }
    if (r.type == rt::kBof) {
      // A BOF inside the globals opens a nested substream. Counting depth pairs it with its own
      // EOF, so that EOF does not end the globals, and the records between them are passed over.
      ++depth;
      continue;
    }
    if (r.type == rt::kEof) {
      if (depth == 0) {
        ended = true;
        break;
      }
      --depth;
      continue;
    }
    if (depth > 0) continue;
    RecordCursor c(r);
    switch (r.type) {
      case rt::kCodePage: wb.codepage = c.u16(); break;
      case rt::kDateMode: wb.date1904 = c.u16() == 1; break;
      case rt::kWindow1:
        c.skip(10);
        wb.active_tab = c.u16();
        break;
      case rt::kFont: wb.fonts.push_back(read_font(r)); break;
      case rt::kFormat: {
        uint16_t id = c.u16();
        std::string code = c.unicode16();
        // The map is keyed by the stored id, so a repeated id replaces the earlier code.
        if (c.ok()) wb.formats[id] = code;
        break;
      }
      case rt::kXf:
        if (r.size >= 20) wb.xfs.push_back(read_xf(r));
        break;
      case rt::kStyle: {
        Style s;
        uint16_t ixfe = c.u16();
        // The low 12 bits are the XF index and the top bit marks a built-in style, which carries
        // an id and level in place of a name.
        s.xf = ixfe & 0x0FFF;
        s.builtin = ixfe & 0x8000;
        if (s.builtin) {
          s.builtin_id = c.u8();
          s.level = c.u8();
        } else {
          s.name = c.unicode16();
        }
        if (c.ok()) wb.styles.push_back(std::move(s));
        break;
      }
      case rt::kPalette: {
        uint16_t n = c.u16();
        // Stops at the 56 entries wb.palette can hold or when the record runs out, whatever count
        // it claims.
        for (uint16_t i = 0; i < n && i < 56 && c.left() >= 4; ++i) {
          uint8_t red = c.u8(), green = c.u8(), blue = c.u8();
          c.u8();
          wb.palette[i] = uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
        }
        break;
      }
      case rt::kBoundSheet: {
        SheetInfo s;
        s.offset = c.u32();
        s.state = c.u8() & 3;
        s.type = c.u8();
        s.name = c.unicode8();
        if (c.ok()) wb.sheets.push_back(std::move(s));
        break;
      }
      case rt::kSst: read_sst(r, wb); break;
      case rt::kSupBook: read_supbook(r, wb); break;
      case rt::kExternName: read_externname(r, wb); break;
      case rt::kExternSheet: {
        uint16_t n = c.u16();
        for (uint16_t i = 0; i < n && c.left() >= 6; ++i) {
          ExternSheet x;
          x.supbook = c.u16();
          x.first = c.u16();
          x.last = c.u16();
          wb.extern_sheets.push_back(x);
        }
        break;
      }
      case rt::kName: read_name(r, wb); break;
      // CODENAME alone does not mean a VBA project: writers add it without one.
      case rt::kObProj: wb.has_vba = true; break;
      case rt::kMsoDrawingGroup: wb.has_drawing_group = true; break;
      default: break;
    }
  }
  // Only a warning: the globals read so far are kept and the status is still Ok.
  if (!ended) report.issue("XLS_STREAM_TRUNCATED", "warning", "workbook globals end without an EOF record");

  // Each sheet's records end where the next sheet's begin.
  std::vector<uint32_t> starts;
  // Sheets of every type count here, since a chart or macro sheet also ends the records of the
  // worksheet before it.
  for (const SheetInfo& s : wb.sheets) starts.push_back(s.offset);
  std::sort(starts.begin(), starts.end());
  for (SheetInfo& s : wb.sheets) {
    // Offsets need not follow tab order, hence the sorted copy. With offsets 100, 500, 300 in a
    // 900-byte stream the ends are 300, 900 and 500. upper_bound looks for a strictly greater
    // offset, so sheets sharing one offset get the same end rather than an empty range.
    auto it = std::upper_bound(starts.begin(), starts.end(), s.offset);
    s.end = it == starts.end() ? uint32_t(std::min<size_t>(size, UINT32_MAX)) : *it;
  }
  return ReadStatus::Ok;
}

// Chooses which sheets are written and under what name. Skipped sheets keep out_index at -1, while
// the others are numbered without gaps in tab order.
void plan_sheets(Workbook& wb, Report& report) {
  std::set<std::string> used;  // upper-cased ASCII
  auto key = [](const std::string& s) {
    std::string k = s;
    for (char& ch : k)
      if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
    return k;
  };
  std::set<uint32_t> offsets;
  int next = 0;
  for (size_t i = 0; i < wb.sheets.size(); ++i) {
    SheetInfo& s = wb.sheets[i];
    if (s.type != 0) {
      const char* what = s.type == 2 ? "chart sheet" : s.type == 1 ? "macro sheet" : "VBA module sheet";
      std::string code = s.type == 2 ? "XLS_CHART_NOT_MAPPED" : s.type == 1 ? "XLS_MACRO_SHEET_DROPPED" : "XLS_VBA_DROPPED";
      report.issue(code, "warning", std::string(what) + " is not converted", s.name);
      continue;
    }
    // Only worksheets reach this set, so the first worksheet at an offset wins and later ones are
    // dropped.
    if (!offsets.insert(s.offset).second) {
      report.issue("XLS_SHEET_DUPLICATE", "warning", "two sheets share one substream; the second is left out", s.name);
      continue;
    }
    // Sheet names: at most 31 characters, none of []:*?/\, unique ignoring case.
    std::string name = first_chars(s.name, 31);
    for (char& ch : name)
      if (ch == '[' || ch == ']' || ch == ':' || ch == '*' || ch == '?' || ch == '/' || ch == '\\' ||
          static_cast<unsigned char>(ch) < 0x20)
        ch = '_';
    // An apostrophe is not allowed at either end of a sheet name. This follows the cut to 31
    // characters, which can leave one at the end.
    if (!name.empty() && name.front() == '\'') name.front() = '_';
    if (!name.empty() && name.back() == '\'') name.back() = '_';
    if (name.empty()) name = "Sheet" + std::to_string(next + 1);
    std::string base = name;
    // Always shortens the base, not the previous try, so suffixes do not pile up. For a
    // 31-character duplicate, " (2)" takes 4 characters and the base is cut to 27, keeping the
    // total at 31.
    for (int n = 2; used.count(key(name)); ++n) {
      std::string suffix = " (" + std::to_string(n) + ")";
      name = first_chars(base, 31 - suffix.size()) + suffix;
    }
    used.insert(key(name));
    // Compares with the stored name, so shortening, replaced characters, a made-up name and a
    // suffix are all reported here once.
    if (name != s.name) report.issue("XLS_SHEET_RENAMED", "warning", "sheet name was not valid or not unique and was changed", s.name);
    s.out_name = name;
    s.out_index = next++;
  }
}

}  // namespace kova::legacy::xls
