/*
 * Turns the Office Art records of one page into a tree of Shape values. read_drawing finds the
 * drawing container, read_group walks groups recursively, and read_shape decodes one shape by
 * reading its property tables over the given defaults. Text comes either from the shape's own box
 * or from the outline passed in. Walker carries the inputs and the output through all of this. The
 * shape count lives in ReadContext, so its limit spans all drawings read with the same context.
 */
#include "ppt/drawing.h"

#include <algorithm>
#include <cmath>

#include "bytes.h"
#include "ppt/text_props.h"
#include "ppt/text_read.h"
#include "text.h"

namespace kova::legacy::ppt {

namespace {

// Holds references only, so it is valid no longer than the arguments of read_drawing.
struct Walker {
  const Properties& defaults;
  const std::vector<TextBody>& outline;
  ReadContext& ctx;
  SlideBase& out;
};

Fill read_fill(const Properties& p) {
  Fill f;
  if (auto on = p.flag(pid::FillBools, 4)) f.on = *on;
  // Absent properties get fixed fallbacks: type 0, white, and 0x10000, which is full opacity in
  // 16.16 fixed point.
  f.type = p.value(pid::FillType).value_or(0);
  f.color = color_from_colorref(uint32_t(p.value(pid::FillColor).value_or(0xFFFFFF)));
  f.opacity = p.value(pid::FillOpacity).value_or(0x10000);
  return f;
}

Line read_line(const Properties& p) {
  Line l;
  if (auto on = p.flag(pid::LineBools, 3)) l.on = *on;
  l.color = color_from_colorref(uint32_t(p.value(pid::LineColor).value_or(0)));
  // Widths are in EMU, 12700 to the point, so the fallback of 9525 is 0.75 pt. Negative widths
  // become zero.
  l.width = std::max(0, p.value(pid::LineWidth).value_or(9525));
  l.dash = p.value(pid::LineDashing).value_or(0);
  return l;
}

// IMsoArray: count, allocated count, element size, then the elements.
bool read_array(const Property* prop, std::vector<std::pair<int, int>>* points, std::vector<uint16_t>* segs) {
  if (!prop || !prop->data || prop->size < 6) return false;
  Cursor c(prop->data, prop->size);
  uint16_t n = c.u16();
  c.u16();
  uint16_t cb = c.u16();
  for (uint16_t i = 0; i < n && c.ok(); ++i) {
    if (points) {
      // Both sizes mean points of two 16-bit coordinates; size 8 means 32-bit ones. Other sizes
      // are refused, as their layout is not known here.
      if (cb == 0xFFF0 || cb == 4) {
        int x = int16_t(c.u16()), y = int16_t(c.u16());
        points->emplace_back(x, y);
      } else if (cb == 8) {
        int x = int32_t(c.u32()), y = int32_t(c.u32());
        points->emplace_back(x, y);
      } else {
        return false;
      }
    } else {
      if (cb != 2) return false;
      segs->push_back(c.u16());
    }
  }
  // False if the data ended before the announced count; the caller then discards what was
  // collected.
  return c.ok();
}

// Needs both vertices and segments. Without them, or with a box that has no area, the shape has no
// path.
std::optional<Path> read_path(const Properties& p) {
  Path path;
  if (!read_array(p.get(pid::Vertices), &path.points, nullptr) ||
      !read_array(p.get(pid::Segments), nullptr, &path.segments) || path.points.empty())
    return std::nullopt;
  int left = p.value(pid::GeoLeft).value_or(0), top = p.value(pid::GeoTop).value_or(0);
  path.width = p.value(pid::GeoRight).value_or(21600) - left;
  path.height = p.value(pid::GeoBottom).value_or(21600) - top;
  // Moves the points so that the box starts at 0,0: with left at 100, an x of 150 becomes 50.
  for (auto& pt : path.points) pt = {pt.first - left, pt.second - top};
  if (path.width <= 0 || path.height <= 0) return std::nullopt;
  return path;
}

std::string read_name(const Property* prop) {
  if (!prop || !prop->data) return {};
  std::u16string s;
  // Stops at a zero unit or at the end of the data; an odd last byte is ignored.
  for (uint32_t i = 0; i + 1 < prop->size; i += 2) {
    char16_t u = char16_t(le16(prop->data + i));
    if (!u) break;
    s.push_back(u);
  }
  return utf16_to_utf8(s);
}

void read_client_data(const Record& data, Shape& s, Walker& w) {
  for (const Record& r : children(data)) {
    if (r.type == rt::OEPlaceholder && r.size >= 8) {
      s.placeholder_pos = int32_t(le32(r.body));
      s.placeholder = r.body[4];
    } else if (r.type == rt::InteractiveInfo && r.instance == 0) {
      s.link = read_interactive(r, w.ctx);
    } else if (r.type == rt::AnimationInfo) {
      w.ctx.issue("PPT_ANIMATION_DROPPED", "animations are not carried");
    }
  }
}

// The first text record decides: either text stored in place or an index into the outline.
// Anything after it is not looked at.
void read_client_text(const Record& box, Shape& s, Walker& w) {
  std::vector<Record> recs = children(box);
  for (size_t i = 0; i < recs.size();) {
    if (recs[i].type == rt::TextHeader) {
      i = read_text(recs, i, w.ctx, s.text);
      return;
    }
    if (recs[i].type == rt::OutlineTextRef && recs[i].size >= 4) {
      uint32_t index = le32(recs[i].body);
      // An index past the outline leaves the text as it was and is reported.
      if (index < w.outline.size()) s.text = w.outline[index];
      else w.ctx.issue("PPT_TEXT_MISSING", "a shape names outline text the slide list does not hold");
      return;
    }
    ++i;
  }
}

// Reads one SpContainer. Returns false for shapes that are not drawn
// (deleted, hidden, the background) — the background is stored instead.
bool read_shape(const Record& sp, Shape& s, Walker& w, bool& is_group_head) {
  // A copy, so the shape's own property tables change this shape only.
  Properties props = w.defaults;
  std::vector<Record> kids = children(sp);
  uint32_t flags = 0;
  bool anchored = false;
  is_group_head = false;
  for (const Record& r : kids) {
    switch (r.type) {
      case rt::Fsp:
        if (r.size >= 8) {
          s.type = r.instance;
          s.id = le32(r.body);
          flags = le32(r.body + 4);
        }
        break;
      case rt::Fspgr:
        if (r.size >= 16) {
          int32_t l = int32_t(le32(r.body)), t = int32_t(le32(r.body + 4)), rr = int32_t(le32(r.body + 8)),
                  b = int32_t(le32(r.body + 12));
          // Widened before subtracting, since the difference of two 32-bit coordinates can
          // overflow 32 bits.
          s.cx = l, s.cy = t, s.cw = int64_t(rr) - l, s.ch = int64_t(b) - t;
        }
        break;
      case rt::Fopt:
      case rt::SecondaryFopt:
      case rt::TertiaryFopt:
        props.read(r);
        break;
      case rt::ClientAnchor:
        if (r.size >= 16) {
          // This anchor stores top before left, unlike the child anchor and the group box, which
          // start with left.
          int32_t t = int32_t(le32(r.body)), l = int32_t(le32(r.body + 4)), rr = int32_t(le32(r.body + 8)),
                  b = int32_t(le32(r.body + 12));
          s.x = l, s.y = t, s.w = int64_t(rr) - l, s.h = int64_t(b) - t;
          anchored = true;
        } else if (r.size >= 8) {
          // The short form has the same order in 16-bit values.
          int16_t t = int16_t(le16(r.body)), l = int16_t(le16(r.body + 2)), rr = int16_t(le16(r.body + 4)),
                  b = int16_t(le16(r.body + 6));
          s.x = l, s.y = t, s.w = rr - l, s.h = b - t;
          anchored = true;
        }
        break;
      case rt::ChildAnchor:
        if (r.size >= 16) {
          int32_t l = int32_t(le32(r.body)), t = int32_t(le32(r.body + 4)), rr = int32_t(le32(r.body + 8)),
                  b = int32_t(le32(r.body + 12));
          s.x = l, s.y = t, s.w = int64_t(rr) - l, s.h = int64_t(b) - t;
          anchored = true;
        }
        break;
      case rt::ClientData:
        read_client_data(r, s, w);
        break;
      case rt::ClientTextbox:
        read_client_text(r, s, w);
        break;
      default:
        break;
    }
  }
  // The flags are judged only after all records are read, so it does not matter where the flag
  // record stands.
  if (flags & 0x8) return false;  // deleted
  if (flags & 0x400) {            // the page's background shape
    w.out.background = read_fill(props);
    return false;
  }
  if (flags & 0x1) {
    is_group_head = true;
    s.kind = Shape::Kind::Group;
    if (auto table = props.value(pid::TableProperties); table && (*table & 1)) s.table = true;
    // Returns before the anchor test below, which would otherwise treat it as a shape without a
    // place.
    if (flags & 0x4) return true;  // the patriarch: its place is the page itself
  }
  if (auto hidden = props.flag(pid::GroupBools, 1); hidden && *hidden) return false;
  if (!anchored) {
    if (!(flags & 0x1)) w.ctx.issue("PPT_SHAPE_UNPLACED", "a shape without a position is left out");
    return is_group_head;
  }
  // An anchor with its edges reversed gives a negative size, which becomes zero.
  s.w = std::max<int64_t>(s.w, 0);
  s.h = std::max<int64_t>(s.h, 0);
  s.flip_h = flags & 0x40;
  s.flip_v = flags & 0x80;
  // Degrees in 16.16 fixed point: 0x5A0000 is 90.
  s.rotation = props.value(pid::Rotation).value_or(0) / 65536.0;
  // Rotated by about a quarter turn, the anchor holds the turned bounds:
  // swap the sides around the centre to get the shape's own box.
  double r = std::fmod(std::fmod(s.rotation, 360.0) + 360.0, 360.0);
  if ((r >= 45 && r < 135) || (r >= 225 && r < 315)) {
    // Twice the centre, to stay in whole numbers. A box of 100 by 40 at 0,0 becomes 40 by 100 at
    // 30,-30, and its centre stays at 50,20.
    int64_t cx2 = s.x * 2 + s.w, cy2 = s.y * 2 + s.h;
    std::swap(s.w, s.h);
    s.x = (cx2 - s.w) / 2;
    s.y = (cy2 - s.h) / 2;
  }
  s.name = read_name(props.get(pid::Name));
  s.fill = read_fill(props);
  s.line = read_line(props);
  s.text_box = s.type == 202;
  // The fallback insets are 0.1 inch left and right and 0.05 inch above and below, in EMU.
  s.insets = {props.value(pid::TextLeft).value_or(91440), props.value(pid::TextTop).value_or(45720),
              props.value(pid::TextRight).value_or(91440), props.value(pid::TextBottom).value_or(45720)};
  s.anchor = props.value(pid::AnchorText).value_or(0);
  // Only the value 2 turns wrapping off; an absent property wraps.
  s.wrap = props.value(pid::WrapText).value_or(0) != 2;
  // Picture numbers start at 1 and 0 means none, hence the subtraction for the index. Group heads
  // never become pictures.
  if (const Property* pib = props.get(pid::Pib); pib && pib->value > 0 && !is_group_head) {
    s.kind = Shape::Kind::Picture;
    s.blip = pib->value - 1;
    s.crop = {props.value(pid::CropLeft).value_or(0), props.value(pid::CropTop).value_or(0),
              props.value(pid::CropRight).value_or(0), props.value(pid::CropBottom).value_or(0)};
  }
  if (flags & 0x10) w.ctx.issue("PPT_OLE_DROPPED", "an embedded OLE object is shown as its picture only");
  // Comes after the picture test, so a picture gets no path.
  if (s.kind == Shape::Kind::Shape && (s.type == 0 || s.type == 0xFFF || props.get(pid::Vertices)))
    s.path = read_path(props);
  // The type is kept in the model; this only reports the loss.
  if (s.fill.on && s.fill.type != 0)
    w.ctx.issue("PPT_FILL_FALLBACK", "gradient, pattern and picture fills are drawn in their first colour");
  return true;
}

// group is the shape to fill in from the head record, or null at page level. There the head
// matches neither branch below and is dropped, while its siblings go straight into shapes.
void read_group(const Record& spgr, std::vector<Shape>& shapes, Shape* group, Walker& w, int depth) {
  if (depth > kMaxGroupDepth) {
    w.ctx.issue("PPT_GROUP_DEPTH", "groups nested too deeply are left out");
    return;
  }
  bool first = true;
  for (const Record& r : children(spgr)) {
    // Groups and their heads count too. The counter goes on past the limit, so the equality holds
    // just once and the issue is raised a single time.
    if (++w.ctx.shapes > kMaxShapes) {
      if (w.ctx.shapes == kMaxShapes + 1) w.ctx.issue("PPT_SHAPE_LIMIT", "shapes beyond the converter's limit are left out");
      return;
    }
    if (r.type == rt::SpContainer) {
      Shape s;
      bool head = false;
      bool keep = read_shape(r, s, w, head);
      // Only the first record can describe the group; a head found later is not stored.
      if (first && head && group) {
        // The group's own record: its box and child coordinate space.
        group->x = s.x, group->y = s.y, group->w = s.w, group->h = s.h;
        group->cx = s.cx, group->cy = s.cy, group->cw = s.cw, group->ch = s.ch;
        group->id = s.id, group->name = s.name, group->rotation = s.rotation;
        group->flip_h = s.flip_h, group->flip_v = s.flip_v;
        group->table = s.table;
      } else if (keep && !head) {
        shapes.push_back(std::move(s));
      }
    } else if (r.type == rt::SpgrContainer) {
      Shape g;
      g.kind = Shape::Kind::Group;
      read_group(r, g.children, &g, w, depth + 1);
      // A group without children or without area is dropped, and in the latter case its children
      // go with it.
      if (!g.children.empty() && g.w > 0 && g.h > 0) shapes.push_back(std::move(g));
    }
    first = false;
  }
}

}  // namespace

void read_drawing(const Record& ppdrawing, const Properties& defaults, const std::vector<TextBody>& outline,
                  ReadContext& ctx, SlideBase& out) {
  Walker w{defaults, outline, ctx, out};
  std::vector<Record> kids = children(ppdrawing);
  const Record* dg = find_child(kids, rt::DgContainer);
  // Without a drawing container, out stays untouched.
  if (!dg) return;
  for (const Record& r : children(*dg)) {
    if (r.type == rt::SpgrContainer) {
      read_group(r, out.shapes, nullptr, w, 0);
    } else if (r.type == rt::SpContainer) {
      Shape s;
      bool head = false;
      // The background shape returns false here, having already stored its fill in out.
      if (read_shape(r, s, w, head) && !head) out.shapes.push_back(std::move(s));
    }
  }
}

}  // namespace kova::legacy::ppt
