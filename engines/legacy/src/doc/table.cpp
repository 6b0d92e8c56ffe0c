// Table row properties (TAP) from the sprms of a row-end paragraph.
#include "bytes.h"
#include "doc/story.h"

namespace kova::legacy::doc {

namespace {

// The mask adds up: 5 sets top and bottom. An empty b clears the chosen sides.
void set_sides(Cell& c, uint8_t sides, const std::optional<Border>& b) {
  if (sides & 1) c.top = b;
  if (sides & 2) c.left = b;
  if (sides & 4) c.bottom = b;
  if (sides & 8) c.right = b;
}

// Applies whole entries only, to the cells from first on; a trailing fragment is ignored, and
// entries past the last cell are dropped.
void shading(RowSprms& rs, const Sprm& s, size_t first, size_t entry) {
  for (size_t k = 0; (k + 1) * entry <= s.len; ++k) {
    size_t cell = first + k;
    if (cell >= rs.row.cells.size()) break;
    rs.row.cells[cell].shading = entry == 2 ? shd80_fill(le16(s.op + 2 * k)) : shd_fill(s.op + 10 * k);
  }
}

}  // namespace

// Sprms apply in order, later over earlier. The cell-level ones change only cells that already
// exist, so they have an effect only after 0xD608 has laid out the row.
RowSprms read_row_sprms(const std::vector<Sprm>& sprms, Unmapped& unmapped) {
  RowSprms rs;
  for (const Sprm& s : sprms) {
    // Other groups in the same list are not table properties and are passed over without a report.
    if (s.sgc() != 5) continue;
    switch (s.code) {
      case 0xD608: {
        if (s.len < 1) break;
        size_t n = s.op[0];
        // One count byte, then n + 1 edges of two bytes: three cells need 1 + 8 = 9 bytes.
        if (1 + 2 * (n + 1) > s.len) break;
        rs.centers.clear();
        for (size_t k = 0; k <= n; ++k) rs.centers.push_back(int16_t(le16(s.op + 1 + 2 * k)));
        // Starts the row afresh, so cell properties set by earlier sprms are lost.
        rs.row.cells.clear();
        rs.row.cells.resize(n);
        rs.hmerge.assign(n, 0);
        const uint8_t* tc = s.op + 1 + 2 * (n + 1);
        size_t left = s.len - (1 + 2 * (n + 1));
        for (size_t k = 0; k < n; ++k) {
          Cell& c = rs.row.cells[k];
          // Widths are gaps between neighbouring edges: edges at -108 and 4680 give 4788.
          c.width = rs.centers[k + 1] - rs.centers[k];
          // Descriptors may run out before the cells do. With 40 bytes left, the third cell has
          // its width but no merge, alignment or borders from here.
          if (left < 20 * (k + 1)) continue;
          const uint8_t* t = tc + 20 * k;
          uint16_t grf = le16(t);
          rs.hmerge[k] = grf & 3;
          // 0x20 marks a cell as part of a vertical merge, and 0x40 makes it the one that starts
          // it.
          if (grf & 0x20) c.vmerge = grf & 0x40 ? "restart" : "continue";
          int va = (grf >> 7) & 3;
          c.valign = va == 1 ? "center" : va == 2 ? "bottom" : "";
          c.top = brc80(t + 4), c.left = brc80(t + 8), c.bottom = brc80(t + 12), c.right = brc80(t + 16);
        }
        break;
      }
      case 0xD609: shading(rs, s, 0, 2); break;
      case 0xD612: shading(rs, s, 0, 10); break;
      // Long rows spread their shading over several sprms: this one begins at cell 22 and the next
      // at cell 44.
      case 0xD616: shading(rs, s, 22, 10); break;
      case 0xD60C: shading(rs, s, 44, 10); break;
      case 0xD605:
        if (s.len >= 24) {
          rs.top = brc80(s.op), rs.left = brc80(s.op + 4), rs.bottom = brc80(s.op + 8), rs.right = brc80(s.op + 12);
          rs.inside_h = brc80(s.op + 16), rs.inside_v = brc80(s.op + 20);
        }
        break;
      case 0xD613:
        if (s.len >= 48) {
          rs.top = brc(s.op), rs.left = brc(s.op + 8), rs.bottom = brc(s.op + 16), rs.right = brc(s.op + 24);
          rs.inside_h = brc(s.op + 32), rs.inside_v = brc(s.op + 40);
        }
        break;
      case 0xD620: case 0xD62F: {
        // Three bytes for first cell, end cell and sides, then a border of four or eight bytes.
        size_t need = s.code == 0xD620 ? 7 : 11;
        if (s.len < need) break;
        std::optional<Border> b = s.code == 0xD620 ? brc80(s.op + 3) : brc(s.op + 3);
        // The end cell is exclusive: 1 and 3 change cells 1 and 2.
        for (size_t k = s.op[0]; k < s.op[1] && k < rs.row.cells.size(); ++k) set_sides(rs.row.cells[k], s.op[2], b);
        break;
      }
      case 0xD62C:
        if (s.len >= 3)
          for (size_t k = s.op[0]; k < s.op[1] && k < rs.row.cells.size(); ++k)
            rs.row.cells[k].valign = s.op[2] == 1 ? "center" : s.op[2] == 2 ? "bottom" : "";
        break;
      case 0xD62B:
        // Addresses a single cell, unlike the ranges above; a value other than 1 or 3 clears its
        // merge.
        if (s.len >= 2 && s.op[0] < rs.row.cells.size())
          rs.row.cells[s.op[0]].vmerge = s.op[1] == 3 ? "restart" : s.op[1] == 1 ? "continue" : "";
        break;
      case 0x5624:
        if (s.len >= 2)
          for (size_t k = size_t(s.op[0]) + 1; k <= s.op[1] && k < rs.hmerge.size(); ++k) rs.hmerge[k] = 2;
        break;
      case 0x9407: rs.row.height = s.i16(); break;
      case 0x3404: rs.row.header = s.u8() != 0; break;
      case 0x3403: case 0x3644: rs.row.cant_split = s.u8() != 0; break;
      case 0x5400: case 0x5661: {
        int jc = s.u16();
        rs.row.jc = jc == 1 ? "center" : jc == 2 ? "right" : "";
        break;
      }
      // Recognised but not carried over. They are listed so that they stay out of the unmapped
      // report.
      case 0xD635: case 0x9601: case 0x9602: case 0xF614: case 0x3615: case 0xD634: case 0xD632: case 0xD633:
      case 0x740A: case 0x563A: case 0xF617: case 0xF618: case 0x560B: case 0xD670: case 0x5664:
      case 0x3465: case 0x3466: case 0x9410: case 0x9411: case 0x360D: case 0x940E: case 0x940F: case 0x941E:
      case 0xD660: case 0xD661: case 0xD662: case 0x7479: case 0xD63E: case 0x3488:
        break;
      default: unmapped.add(s.code);
    }
  }
  return rs;
}

}  // namespace kova::legacy::doc
