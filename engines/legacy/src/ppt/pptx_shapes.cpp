// Shape trees: shapes with preset or freeform geometry, pictures and groups.
#include <algorithm>
#include <cmath>

#include "ppt/pptx_page.h"
#include "text.h"

namespace kova::legacy::ppt {

namespace {

// Turns the model's shapes into the DrawingML markup of a page's shape tree. write_shapes hands
// each shape to write_shape, which sends groups and pictures to their own writers; write_group
// comes back to write_shape for its children unless the group can be written as a table. The
// markup is appended to one output string, while the shared Page hands out shape ids and
// placeholder indexes, collects relationships and takes the reports of what could not be carried.
// The schema fixes the sequence of child elements, so the order of the appends matters.
const char* preset(int type) {
  switch (type) {
    case 1: case 75: case 202: return "rect";
    case 2: return "roundRect";
    case 3: return "ellipse";
    case 4: return "diamond";
    case 5: return "triangle";
    case 6: return "rtTriangle";
    case 7: return "parallelogram";
    case 8: return "trapezoid";
    case 9: return "hexagon";
    case 10: return "octagon";
    case 11: return "plus";
    case 12: return "star5";
    case 13: return "rightArrow";
    case 15: return "homePlate";
    case 16: return "cube";
    case 20: return "line";
    case 21: return "plaque";
    case 22: return "can";
    case 23: return "donut";
    case 32: return "straightConnector1";
    case 33: return "bentConnector2";
    case 34: return "bentConnector3";
    case 35: return "bentConnector4";
    case 36: return "bentConnector5";
    case 37: return "curvedConnector2";
    case 38: return "curvedConnector3";
    case 55: return "chevron";
    case 56: return "pentagon";
    case 65: return "foldedCorner";
    case 66: return "leftArrow";
    case 67: return "downArrow";
    case 68: return "upArrow";
    case 69: return "leftRightArrow";
    case 70: return "upDownArrow";
    case 73: return "lightningBolt";
    case 74: return "heart";
    case 96: return "smileyFace";
    case 109: return "flowChartProcess";
    case 110: return "flowChartDecision";
    case 111: return "flowChartInputOutput";
    case 112: return "flowChartPredefinedProcess";
    case 113: return "flowChartInternalStorage";
    case 114: return "flowChartDocument";
    case 115: return "flowChartMultidocument";
    case 116: return "flowChartTerminator";
    case 117: return "flowChartPreparation";
    case 118: return "flowChartManualInput";
    case 119: return "flowChartManualOperation";
    case 120: return "flowChartConnector";
    case 121: return "flowChartPunchedCard";
    case 122: return "flowChartPunchedTape";
    case 123: return "flowChartSummingJunction";
    case 124: return "flowChartOr";
    case 125: return "flowChartCollate";
    case 126: return "flowChartSort";
    case 127: return "flowChartExtract";
    case 128: return "flowChartMerge";
    case 183: return "sun";
    case 184: return "moon";
    default: return nullptr;
  }
}

void num_attr(std::string& out, const char* name, int64_t v) {
  out += ' ';
  out += name;
  out += "=\"";
  append_int(out, v);
  out += '"';
}

void xfrm(std::string& out, const Shape& s, bool group) {
  out += "<a:xfrm";
  // The double fmod brings negative angles into 0 to 360: -90 becomes 270, written as 16200000 in
  // units of 1/60000 degree. The modulo on the next line catches an angle just under 360 that
  // rounds up to a full turn, so it counts as no rotation.
  double r = std::fmod(std::fmod(s.rotation, 360.0) + 360.0, 360.0);
  int64_t rot = std::llround(r * 60000) % 21600000;
  if (rot) num_attr(out, "rot", rot);
  if (s.flip_h) out += " flipH=\"1\"";
  if (s.flip_v) out += " flipV=\"1\"";
  out += "><a:off";
  num_attr(out, "x", emu(s.x));
  num_attr(out, "y", emu(s.y));
  out += "/><a:ext";
  num_attr(out, "cx", emu(std::max<int64_t>(s.w, 0)));
  num_attr(out, "cy", emu(std::max<int64_t>(s.h, 0)));
  out += "/>";
  // A group also states the coordinate space its children use. Readers scale from chOff/chExt to
  // off/ext, which is why the children can be written with their own coordinates unchanged.
  if (group) {
    out += "<a:chOff";
    num_attr(out, "x", emu(s.cx));
    num_attr(out, "y", emu(s.cy));
    out += "/><a:chExt";
    num_attr(out, "cx", emu(std::max<int64_t>(s.cw, 0)));
    num_attr(out, "cy", emu(std::max<int64_t>(s.ch, 0)));
    out += "/>";
  }
  out += "</a:xfrm>";
}

void point(std::string& out, const std::pair<int, int>& p) {
  out += "<a:pt";
  num_attr(out, "x", p.first);
  num_attr(out, "y", p.second);
  out += "/>";
}

// The freeform path as DrawingML, or false when it uses commands that are not carried.
bool cust_geom(std::string& out, const Path& path) {
  // `paths` collects finished paths and `cur` the commands of the one being built. `out` is
  // touched only after every segment was accepted, so a false return leaves it as it was and the
  // caller can write another geometry instead.
  std::string paths, cur;
  size_t pt = 0;
  bool no_fill = false, no_line = false, open = false;
  // Has to be asked before points are read: the segment list and the point list are separate and
  // their counts need not agree.
  auto take = [&](size_t n) { return pt + n <= path.points.size(); };
  // Ends the current path and resets its fill and stroke flags, so they do not leak into the next
  // one. Without a drawing command since the last flush it does nothing, and flags already set
  // then wait for the next path.
  auto flush = [&]() {
    if (!open) return;
    paths += "<a:path";
    num_attr(paths, "w", path.width);
    num_attr(paths, "h", path.height);
    if (no_fill) paths += " fill=\"none\"";
    if (no_line) paths += " stroke=\"0\"";
    paths += '>' + cur + "</a:path>";
    cur.clear();
    open = no_fill = no_line = false;
  };
  std::vector<uint16_t> segments = path.segments;
  // Without segments the points form one closed polygon. Four points give a move to the first, a
  // line segment with count 3, a close and an end. With no points at all the move already fails
  // and the function returns false.
  if (segments.empty()) segments = {0x4000, uint16_t(path.points.size() - 1), 0x6001, 0x8000};
  for (uint16_t seg : segments) {
    // The top three bits are the command and the low 13 its repeat count: 0x2002 is command 1 with
    // count 2, two curves that use six points.
    int type = seg >> 13;
    int count = seg & 0x1FFF;
    switch (type) {
      case 0:  // line to
        // A count of 0 still means one line; curves below follow the same rule.
        for (int i = 0; i < std::max(count, 1); ++i) {
          if (!take(1)) return false;
          cur += "<a:lnTo>";
          point(cur, path.points[pt++]);
          cur += "</a:lnTo>";
        }
        open = true;
        break;
      case 1:  // cubic curve to
        for (int i = 0; i < std::max(count, 1); ++i) {
          if (!take(3)) return false;
          cur += "<a:cubicBezTo>";
          for (int k = 0; k < 3; ++k) point(cur, path.points[pt++]);
          cur += "</a:cubicBezTo>";
        }
        open = true;
        break;
      case 2:  // move to
        if (!take(1)) return false;
        cur += "<a:moveTo>";
        point(cur, path.points[pt++]);
        cur += "</a:moveTo>";
        open = true;
        break;
      case 3:
        cur += "<a:close/>";
        break;
      case 4:
        flush();
        break;
      case 5: {
        // Here the low bits are not a count: bits 8 to 12 hold a code. 0xAA00 gives code 0x0A and
        // turns the fill off, 0xAB00 gives 0x0B and turns the line off. Codes 0x0C to 0x0F are
        // accepted without effect, and any other gives up the whole path.
        int code = (seg >> 8) & 0x1F;
        if (code == 0x0A) no_fill = true;
        else if (code == 0x0B) no_line = true;
        else if (code != 0x0C && code != 0x0D && code != 0x0E && code != 0x0F) return false;
        break;
      }
      default:
        return false;
    }
  }
  // Covers a segment list that stops without an end command; after a proper end this does nothing.
  flush();
  if (paths.empty()) return false;
  out += "<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l=\"l\" t=\"t\" r=\"r\" b=\"b\"/><a:pathLst>";
  out += paths;
  out += "</a:pathLst></a:custGeom>";
  return true;
}

void geometry(std::string& out, Page& page, const Shape& s) {
  // The shape's own path comes first. When it cannot be expressed, the preset for the type is
  // tried, and only a type without one ends as a reported rectangle.
  if (s.path && cust_geom(out, *s.path)) return;
  const char* prst = preset(s.type);
  if (!prst) {
    prst = "rect";
    page.report.issue("PPT_GEOMETRY_FALLBACK", "warning", "a shape outline without a DrawingML counterpart is drawn as a rectangle",
                      page.where);
  }
  out += "<a:prstGeom prst=\"";
  out += prst;
  out += "\"><a:avLst/></a:prstGeom>";
}

void fill_xml(std::string& out, const Page& page, const Fill& f) {
  if (!f.on) {
    out += "<a:noFill/>";
    return;
  }
  out += "<a:solidFill><a:srgbClr val=\"" + rgb_hex(f.color, page.scheme, 0xFFFFFF) + "\"";
  // Opacity is a 16.16 fraction and alpha counts thousandths of a percent: 0x8000 becomes 32768 *
  // 100000 / 65536 = 50000, or 50%. Full opacity needs no alpha element, so the colour element
  // stays open until this test has decided.
  if (f.opacity < 0x10000) {
    out += "><a:alpha";
    num_attr(out, "val", int64_t(std::max(0, f.opacity)) * 100000 / 65536);
    out += "/></a:srgbClr></a:solidFill>";
  } else {
    out += "/></a:solidFill>";
  }
}

// Also writes table borders, which have the same content under another element name; `tag` has to
// appear in both the opening and closing element. A line that is off is written as an explicit
// noFill rather than left out, so no style can supply one.
void line_xml(std::string& out, const Page& page, const Line& l, const char* tag = "a:ln") {
  if (!l.on) {
    out += std::string("<") + tag + "><a:noFill/></" + tag + ">";
    return;
  }
  static const char* const kDash[] = {nullptr,   "sysDash", "sysDot", "sysDashDot", "sysDashDotDot", "dot",
                                      "dash",    "lgDash",  "dashDot", "lgDashDot", "lgDashDotDot"};
  out += "<";
  out += tag;
  // The width goes out without a call to emu(), so it must already be in EMU. The cap is 1584
  // points at 12700 EMU each, the largest width DrawingML accepts.
  num_attr(out, "w", std::min(l.width, 20116800));
  out += "><a:solidFill><a:srgbClr val=\"" + rgb_hex(l.color, page.scheme, 0) + "\"/></a:solidFill>";
  // Dash 0 and values outside the table write no prstDash, which readers draw as a solid line. The
  // null first entry of the table is therefore not read.
  if (l.dash > 0 && l.dash <= 10) out += std::string("<a:prstDash val=\"") + kDash[l.dash] + "\"/>";
  out += std::string("</") + tag + ">";
}

void c_nv_pr(std::string& out, Page& page, const Shape& s, const char* fallback) {
  out += "<p:cNvPr";
  // Takes the next id of the page. The fallback name below subtracts one to show that same id, so
  // an unnamed shape with id 7 is called "Shape 7".
  num_attr(out, "id", page.next_id++);
  out += " name=\"";
  if (s.name.empty()) {
    out += fallback;
    append_int(out, page.next_id - 1);
  } else {
    xml_escape(out, s.name, true);
  }
  out += '"';
  std::string rid, action;
  link_target(page, s.link, rid, action);
  if (rid.empty() && action.empty()) {
    out += "/>";
    return;
  }
  // r:id is a required attribute, so a link that has only an action is written with an empty one.
  out += "><a:hlinkClick r:id=\"" + rid + "\"";
  if (!action.empty()) out += " action=\"" + action + "\"";
  out += "/></p:cNvPr>";
}

void write_shape(std::string& out, Page& page, const Shape& s);

// Edges closer than this (master units) are one grid line: the file rounds
// each cell's box on its own.
constexpr int64_t kEdgeSlack = 2;
// Limits each side of the grid. A group with more columns or rows stays a group, which also bounds
// the number of slots allocated for it.
constexpr size_t kMaxTableSide = 128;

// Sorted grid lines of a set of edges, close ones merged.
std::vector<int64_t> grid_lines(std::vector<int64_t> edges) {
  std::sort(edges.begin(), edges.end());
  std::vector<int64_t> lines;
  for (int64_t e : edges)
    if (lines.empty() || e - lines.back() > kEdgeSlack) lines.push_back(e);
  return lines;
}

// The grid line at `v`, or -1.
int grid_index(const std::vector<int64_t>& lines, int64_t v) {
  // Uses the same slack as grid_lines, so every edge that went into building the lines is found
  // again. Only other values, such as the position of a border line, can give -1.
  for (size_t i = 0; i < lines.size(); ++i)
    if (std::llabs(lines[i] - v) <= kEdgeSlack) return int(i);
  return -1;
}

// A table (a group of cell frames and border lines) as a DrawingML table:
// one grid column and row per distinct cell edge, so row heights and merges
// come with it, and each border line on the sides of the cells it runs along.
// False, with nothing written, when the cells do not tile a grid.
bool write_table(std::string& out, Page& page, const Shape& g) {
  // Both lists point into g.children, which must not change while the table is being built.
  std::vector<const Shape*> cells, lines;
  for (const Shape& c : g.children) {
    if (c.kind != Shape::Kind::Shape) return false;
    // A line shape or a frame without width or height counts as a border. It adds no edges to the
    // grid, so a stray line cannot create a column or row.
    if (c.type == 20 || c.w == 0 || c.h == 0) lines.push_back(&c);
    else cells.push_back(&c);
  }
  if (cells.empty()) return false;
  std::vector<int64_t> xs, ys;
  for (const Shape* c : cells) {
    xs.push_back(c->x), xs.push_back(c->x + c->w);
    ys.push_back(c->y), ys.push_back(c->y + c->h);
  }
  std::vector<int64_t> cols = grid_lines(xs), rows = grid_lines(ys);
  // A grid has one more line than it has columns or rows, hence the + 1 in the limit.
  if (cols.size() < 2 || rows.size() < 2 || cols.size() > kMaxTableSide + 1 || rows.size() > kMaxTableSide + 1)
    return false;
  size_t nc = cols.size() - 1, nr = rows.size() - 1;
  // One square of the grid. A cell spanning several squares fills a slot in each of them; `origin`
  // marks its top left one, and col0/row0 tell the others how far they lie from it.
  struct Slot {
    const Shape* cell = nullptr;
    bool origin = false;
    int span_c = 1, span_r = 1;
    int col0 = 0, row0 = 0;
    Line sides[4];  // left, right, top, bottom
  };
  std::vector<Slot> grid(nc * nr);
  auto at = [&](size_t r, size_t c) -> Slot& { return grid[r * nc + c]; };
  for (const Shape* c : cells) {
    int c0 = grid_index(cols, c->x), c1 = grid_index(cols, c->x + c->w);
    int r0 = grid_index(rows, c->y), r1 = grid_index(rows, c->y + c->h);
    // Also rejects a cell so thin that both of its edges merged into one grid line.
    if (c0 < 0 || c1 <= c0 || r0 < 0 || r1 <= r0) return false;
    for (int r = r0; r < r1; ++r)
      for (int k = c0; k < c1; ++k) {
        Slot& slot = at(r, k);
        if (slot.cell) return false;  // overlapping cells
        slot.cell = c, slot.origin = r == r0 && k == c0, slot.col0 = c0, slot.row0 = r0;
        slot.span_c = c1 - c0, slot.span_r = r1 - r0;
      }
  }
  for (const Slot& slot : grid)
    if (!slot.cell) return false;  // a hole
  // Borders start off whatever the default of Line is, so only lines that are really drawn show
  // up.
  for (Slot& slot : grid)
    for (Line& side : slot.sides) side.on = false;
  // Borders: a horizontal line lies on a row line, a vertical one on a column line.
  for (const Shape* l : lines) {
    if (!l->line.on) continue;
    if (l->h == 0) {
      int r = grid_index(rows, l->y);
      if (r < 0) continue;
      for (size_t k = 0; k < nc; ++k) {
        // Only columns the line covers from edge to edge get the border, within the slack; a line
        // over half a column is not carried for that column.
        if (cols[k] < l->x - kEdgeSlack || cols[k + 1] > l->x + l->w + kEdgeSlack) continue;
        if (r > 0) at(r - 1, k).sides[3] = l->line;
        if (size_t(r) < nr) at(r, k).sides[2] = l->line;
      }
    } else if (l->w == 0) {
      int k = grid_index(cols, l->x);
      if (k < 0) continue;
      for (size_t r = 0; r < nr; ++r) {
        if (rows[r] < l->y - kEdgeSlack || rows[r + 1] > l->y + l->h + kEdgeSlack) continue;
        if (k > 0) at(r, k - 1).sides[1] = l->line;
        if (size_t(k) < nc) at(r, k).sides[0] = l->line;
      }
    }
  }
  // Child space to the group's place on the page.
  auto sx = [&](int64_t v) { return g.cw > 0 ? g.x + (v - g.cx) * g.w / g.cw : g.x + (v - g.cx); };
  // Multiplying before dividing keeps the integer precision: with y 100, cy 0, h 400 and ch 200,
  // the value 50 lands at 100 + 50 * 400 / 200 = 200. A child space without height is only
  // shifted, which avoids dividing by zero.
  auto sy = [&](int64_t v) { return g.ch > 0 ? g.y + (v - g.cy) * g.h / g.ch : g.y + (v - g.cy); };

  // Output starts here. Checks that can return false have to stay above this point, since
  // write_group would otherwise append a group after half a table.
  out += "<p:graphicFrame><p:nvGraphicFramePr>";
  c_nv_pr(out, page, g, "Table ");
  out += "<p:cNvGraphicFramePr><a:graphicFrameLocks noGrp=\"1\"/></p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr>"
         "<p:xfrm><a:off";
  num_attr(out, "x", emu(sx(cols.front())));
  num_attr(out, "y", emu(sy(rows.front())));
  out += "/><a:ext";
  num_attr(out, "cx", emu(sx(cols.back()) - sx(cols.front())));
  num_attr(out, "cy", emu(sy(rows.back()) - sy(rows.front())));
  out += "/></p:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\">"
         "<a:tbl><a:tblPr/><a:tblGrid>";
  // Widths are differences of mapped grid lines, so the rounding of the scaling does not add up
  // from column to column; row heights work the same way.
  for (size_t k = 0; k < nc; ++k) {
    out += "<a:gridCol";
    num_attr(out, "w", emu(sx(cols[k + 1]) - sx(cols[k])));
    out += "/>";
  }
  out += "</a:tblGrid>";
  static const char* const kSide[] = {"a:lnL", "a:lnR", "a:lnT", "a:lnB"};
  static const char* const kAnchor[] = {"t", "ctr", "b"};
  for (size_t r = 0; r < nr; ++r) {
    out += "<a:tr";
    num_attr(out, "h", emu(sy(rows[r + 1]) - sy(rows[r])));
    out += ">";
    for (size_t k = 0; k < nc; ++k) {
      const Slot& slot = at(r, k);
      const Shape& cell = *slot.cell;
      out += "<a:tc";
      if (slot.origin) {
        if (slot.span_c > 1) num_attr(out, "gridSpan", slot.span_c);
        if (slot.span_r > 1) num_attr(out, "rowSpan", slot.span_r);
      } else {
        // Covered slots still need a cell element each, or the row would have fewer cells than the
        // grid has columns. For a cell of two by two, the slot to the right gets hMerge, the one
        // below vMerge and the diagonal one both.
        if (int(k) > slot.col0) out += " hMerge=\"1\"";
        if (int(r) > slot.row0) out += " vMerge=\"1\"";
      }
      out += ">";
      if (slot.origin) {
        write_text_body(out, page, cell, "a:txBody");
      } else {
        // The text of a merged cell is written at its origin only; the slots it covers hold one
        // empty paragraph.
        out += "<a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:endParaRPr lang=\"en-US\"/></a:p></a:txBody>";
      }
      out += "<a:tcPr";
      // Insets are stored as left, top, right, bottom, while the attributes go left, right, top,
      // bottom, hence the index order 0, 2, 1, 3.
      num_attr(out, "marL", cell.insets[0]);
      num_attr(out, "marR", cell.insets[2]);
      num_attr(out, "marT", cell.insets[1]);
      num_attr(out, "marB", cell.insets[3]);
      out += " anchor=\"";
      out += kAnchor[cell.anchor >= 0 ? cell.anchor % 3 : 0];
      out += "\">";
      // The borders have to precede the fill inside tcPr. They are taken per slot, so the outer
      // edge of a merged cell is described by the covered slots that lie along it.
      for (int side = 0; side < 4; ++side) line_xml(out, page, slot.sides[side], kSide[side]);
      fill_xml(out, page, cell.fill);
      out += "</a:tcPr></a:tc>";
    }
    out += "</a:tr>";
  }
  out += "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  return true;
}

void write_group(std::string& out, Page& page, const Shape& g) {
  // The frame written by write_table carries only a position and a size, so a rotated or flipped
  // table stays a group. A failed attempt has used no shape id and written nothing.
  if (g.table && g.rotation == 0 && !g.flip_h && !g.flip_v && write_table(out, page, g)) return;
  out += "<p:grpSp><p:nvGrpSpPr>";
  c_nv_pr(out, page, g, "Group ");
  out += "<p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>";
  xfrm(out, g, true);
  out += "</p:grpSpPr>";
  for (const Shape& c : g.children) write_shape(out, page, c);
  out += "</p:grpSp>";
}

void write_picture(std::string& out, Page& page, const Shape& s) {
  // Part number 0 stands for no image: an index out of range, a page without a part list and a
  // picture without a part all end there. A nonzero number must belong to an existing entry of
  // pres.pictures, because that entry is dereferenced below.
  int media = s.blip >= 0 && page.picture_parts && size_t(s.blip) < page.picture_parts->size()
                  ? (*page.picture_parts)[s.blip]
                  : 0;
  if (!media) {
    page.report.issue("PPT_PICTURE_DROPPED", "warning", "a picture whose data is missing is left out", page.where);
    return;
  }
  const Picture& pic = *page.pres.pictures[s.blip];
  // The same picture used twice on a page gets the same relationship id from Rels::add.
  std::string rid = page.rels.add("image", "../media/image" + std::to_string(media) + "." + pic.ext);
  out += "<p:pic><p:nvPicPr>";
  c_nv_pr(out, page, s, "Picture ");
  out += "<p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr>";
  if (s.placeholder) {
    PhInfo ph;
    if (placeholder_info(s.placeholder, page.next_idx, ph)) write_ph(out, ph);
  }
  out += "</p:nvPr></p:nvPicPr><p:blipFill><a:blip r:embed=\"" + rid + "\"/>";
  // Crops are 16.16 fractions of the picture: 16384 becomes 25000, a quarter cut off that side.
  // Sides with 0 are left out, as 0 is the default.
  if (s.crop[0] || s.crop[1] || s.crop[2] || s.crop[3]) {
    out += "<a:srcRect";
    const char* names[] = {"l", "t", "r", "b"};
    for (int i = 0; i < 4; ++i)
      if (s.crop[i]) num_attr(out, names[i], int64_t(s.crop[i]) * 100000 / 65536);
    out += "/>";
  }
  out += "<a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>";
  xfrm(out, s, false);
  out += "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>";
  // A picture frame's default line is off.
  if (s.line.on && s.type != 75) line_xml(out, page, s.line);
  out += "</p:spPr></p:pic>";
}

void write_shape(std::string& out, Page& page, const Shape& s) {
  if (s.kind == Shape::Kind::Group) return write_group(out, page, s);
  if (s.kind == Shape::Kind::Picture) return write_picture(out, page, s);
  out += "<p:sp><p:nvSpPr>";
  c_nv_pr(out, page, s, "Shape ");
  out += s.text_box ? "<p:cNvSpPr txBox=\"1\"/>" : "<p:cNvSpPr/>";
  out += "<p:nvPr>";
  if (s.placeholder) {
    PhInfo ph;
    if (placeholder_info(s.placeholder, page.next_idx, ph)) write_ph(out, ph);
  }
  out += "</p:nvPr></p:nvSpPr><p:spPr>";
  // Position, geometry, fill and line must follow in this order inside spPr.
  xfrm(out, s, false);
  geometry(out, page, s);
  fill_xml(out, page, s.fill);
  line_xml(out, page, s.line);
  out += "</p:spPr>";
  write_text_body(out, page, s, "p:txBody");
  out += "</p:sp>";
}

}  // namespace

bool placeholder_info(int ph, int& next_idx, PhInfo& out) {
  // Clears what an earlier call left in `out`. An unknown placeholder then returns false with the
  // cleared value and without using up an index.
  out = PhInfo();
  switch (ph) {
    case 1: case 13: out.type = "title"; return true;
    case 17: out.type = "title", out.vertical = true; return true;
    case 3: case 15: out.type = "ctrTitle"; return true;
    case 4: case 16: out.type = "subTitle"; break;
    case 2: case 14: case 6: case 12: out.type = "body"; break;
    case 18: out.type = "body", out.vertical = true; break;
    case 19: break;
    case 25: out.vertical = true; break;
    case 20: out.type = "chart"; break;
    case 21: out.type = "tbl"; break;
    case 22: out.type = "clipArt"; break;
    case 23: out.type = "dgm"; break;
    case 24: out.type = "media"; break;
    case 26: out.type = "pic"; break;
    case 5: case 11: out.type = "sldImg"; return true;
    case 7: out.type = "dt", out.idx = 10; return true;
    case 9: out.type = "ftr", out.idx = 11; return true;
    case 8: out.type = "sldNum", out.idx = 12; return true;
    case 10: out.type = "hdr", out.idx = 13; return true;
    default: return false;
  }
  // Reached only by the cases that break. Titles and the slide image return earlier and keep the
  // default index, and date, footer, slide number and header have fixed ones. With next_idx at 2,
  // a body takes 2 and leaves 3 for the next.
  out.idx = next_idx++;
  return true;
}

void write_ph(std::string& out, const PhInfo& ph) {
  out += "<p:ph";
  if (!ph.type.empty()) out += " type=\"" + ph.type + "\"";
  if (ph.vertical) out += " orient=\"vert\"";
  // Index 0 is the schema's default and is left out; an empty type is left out in the same way.
  if (ph.idx) num_attr(out, "idx", ph.idx);
  out += "/>";
}

void write_shapes(std::string& out, Page& page, const std::vector<Shape>& shapes) {
  // The order of the list is the stacking order: later shapes are drawn over earlier ones.
  for (const Shape& s : shapes) write_shape(out, page, s);
}

}  // namespace kova::legacy::ppt
