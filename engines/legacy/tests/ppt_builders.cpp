/*
 * Assembles a binary presentation from the inside out: leaf records become byte strings,
 * containers wrap them, and Builder places finished objects in a document stream. Builder::add
 * notes where an object starts, commit writes the directory that maps persist ids to those offsets
 * and links the edit to the previous one, and file packs the stream with a Current User record
 * pointing at the newest edit. Objects therefore have to be added before the commit that lists
 * them, and file comes last. The parts of sample_presentation refer to one another by numbers that
 * must agree.
 */
#include "ppt_builders.h"

#include "kova/zip/deflate.h"

namespace kova::legacy::test::ppt {

// Writes the 8-byte header and the body. Version takes the low 4 bits of the first word and
// instance the 12 above, so version 3 with instance 2 gives 0x0023; a version above 0xF would
// spill into the instance. The length leaves out the header itself.
Bytes rec(uint16_t type, const Bytes& body, uint16_t instance, uint8_t version) {
  Bytes b;
  put16(b, uint32_t(version) | uint32_t(instance) << 4);
  put16(b, type);
  put32(b, uint32_t(body.size()));
  append(b, body);
  return b;
}

// Version 0xF marks a container. Children follow one another without padding, so its length is the
// sum of their full sizes, headers included.
Bytes cont(uint16_t type, const std::vector<Bytes>& children, uint16_t instance) {
  Bytes body;
  for (const Bytes& c : children) append(body, c);
  return rec(type, body, instance, 0xF);
}

Bytes utf16(const std::u16string& s) {
  Bytes b;
  for (char16_t c : s) put16(b, c);
  return b;
}

// Writes a table of 6-byte entries, then the complex data. An id with bit 0x8000 set takes the
// size of the next complex block in place of its given value, so complex needs one block per such
// id, in the same order. The instance holds the number of entries.
Bytes fopt(const Props& props, const std::vector<Bytes>& complex) {
  Bytes body;
  size_t k = 0;
  for (auto [id, value] : props) {
    put16(body, id);
    put32(body, uint32_t(id & 0x8000 ? int32_t(complex[k++].size()) : value));
  }
  for (const Bytes& c : complex) append(body, c);
  return rec(0xF00B, body, uint16_t(props.size()), 3);
}

Bytes client_anchor(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  Bytes b;
  // The stored order is top, left, right, bottom, unlike the parameters and unlike child_anchor.
  for (int16_t v : {top, left, right, bottom}) put16(b, uint16_t(v));
  return rec(0xF010, b);
}

Bytes child_anchor(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Bytes b;
  for (int32_t v : {left, top, right, bottom}) put32(b, uint32_t(v));
  return rec(0xF00F, b);
}

Bytes placeholder(uint8_t type, int32_t position) {
  Bytes b;
  put32(b, uint32_t(position));
  put8(b, type);
  put8(b, 0);
  put16(b, 0);
  return cont(0xF011, {rec(0x0BC3, b)});
}

// The 16-byte body names the target by id only; the id has to match a link atom in the document's
// link list, 7 in the sample.
Bytes click_link(uint32_t hyperlink_id, uint8_t action) {
  Bytes b;
  put32(b, 0);
  put32(b, hyperlink_id);
  for (uint8_t v : {action, uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(8), uint8_t(0), uint8_t(0), uint8_t(0)}) put8(b, v);
  return cont(0x0FF2, {rec(0x0FF3, b)});
}

// The shape type travels in the instance field of the first record's header, while id and flags
// form its body.
Bytes shape(uint16_t type, uint32_t id, uint32_t flags, const std::vector<Bytes>& records) {
  Bytes fsp;
  put32(fsp, id);
  put32(fsp, flags);
  std::vector<Bytes> kids{rec(0xF00A, fsp, type, 2)};
  kids.insert(kids.end(), records.begin(), records.end());
  return cont(0xF004, kids);
}

// The first shape in the group stands for the group itself and carries an all-zero child space.
// The background is a sibling of that group, not a member, so it doesn't count among the page's
// shapes.
Bytes drawing(const std::vector<Bytes>& shapes, const Bytes& background) {
  Bytes fspgr(16, 0);
  std::vector<Bytes> group{shape(0, 1024, 0x5, {rec(0xF009, fspgr, 0, 1)})};
  group.insert(group.end(), shapes.begin(), shapes.end());
  std::vector<Bytes> dg{rec(0xF008, Bytes(8, 0)), cont(0xF003, group)};
  if (!background.empty()) dg.push_back(background);
  return cont(0x040C, {cont(0xF002, dg)});
}

// Paragraph runs come first and character runs follow with no count or separator, so a reader
// finds the boundary only by adding up run lengths against the text. The fields must hold exactly
// the values their mask announces, because no size is written for them.
Bytes style_runs(const std::vector<ParaRunSpec>& paras, const std::vector<CharRunSpec>& chars) {
  Bytes b;
  for (const ParaRunSpec& p : paras) {
    put32(b, p.count);
    put16(b, p.level);
    put32(b, p.masks);
    append(b, p.fields);
  }
  for (const CharRunSpec& c : chars) {
    put32(b, c.count);
    put32(b, c.masks);
    append(b, c.fields);
  }
  return rec(0x0FA1, b);
}

// Returns loose records instead of a container, since the same sequence goes into a text box or
// straight into the slide list.
std::vector<Bytes> text(uint32_t type, const std::u16string& chars, const Bytes& style) {
  Bytes header;
  put32(header, type);
  std::vector<Bytes> out{rec(0x0F9F, header), rec(0x0FA0, utf16(chars))};
  if (!style.empty()) out.push_back(style);
  return out;
}

Bytes text_box(const std::vector<Bytes>& records) { return cont(0xF00D, records); }

// The offset is taken before appending, so it points at the record's header. Adding an id again in
// a later edit leaves the old bytes in the stream; the newer directory entry replaces them.
uint32_t Builder::add(uint32_t persist_id, const Bytes& record) {
  uint32_t at = uint32_t(doc.size());
  append(doc, record);
  pending.emplace_back(persist_id, at);
  return at;
}

void Builder::commit(uint32_t document_id, uint32_t encrypt_session) {
  Bytes dir;
  uint32_t seed = 0;
  for (auto [id, offset] : pending) {
    // The low 20 bits hold the id and the bits above a count of consecutive offsets, here 1: id 4
    // becomes 0x00100004 followed by one offset.
    put32(dir, id | 1u << 20);
    put32(dir, offset);
    seed = std::max(seed, id);
  }
  pending.clear();
  uint32_t dir_at = uint32_t(doc.size());
  append(doc, rec(0x1772, dir));
  Bytes ue;
  put32(ue, 256);
  put16(ue, 0);
  put8(ue, 0);
  put8(ue, 3);
  // This is still the previous edit's offset, 0 for the first commit, which is what chains the
  // edits. last_edit moves on only after the body is complete. The field sits 8 bytes into the
  // body and the directory offset 12 bytes in; the damage tests overwrite both by position.
  put32(ue, last_edit);
  put32(ue, dir_at);
  put32(ue, document_id);
  put32(ue, seed + 1);
  put16(ue, 1);
  put16(ue, 0);
  // The body is 28 bytes long without this field and 32 with it.
  if (encrypt_session) put32(ue, encrypt_session);
  last_edit = uint32_t(doc.size());
  append(doc, rec(0x0FF5, ue));
}

// Points at the newest edit, so it has to be built after the last commit. The leading 0x14 is the
// size of the first 20 bytes, itself included; the final value lies beyond them.
Bytes Builder::current_user(bool encrypted_token) const {
  Bytes b;
  put32(b, 0x14);
  put32(b, encrypted_token ? 0xF3D1C4DF : 0xE391C05F);
  put32(b, last_edit);
  put16(b, 0);
  put16(b, 0x03F4);
  put8(b, 3);
  put8(b, 0);
  put16(b, 0);
  put32(b, 8);
  return rec(0x0FF6, b);
}

Bytes Builder::file(const Bytes& pictures, bool encrypted_token) const {
  std::vector<CfbStream> streams{{"PowerPoint Document", doc}, {"Current User", current_user(encrypted_token)}};
  if (!pictures.empty()) streams.push_back({"Pictures", pictures});
  return build_cfb(streams).bytes;
}

namespace {

Bytes slide_atom(uint32_t layout, uint32_t notes_id, uint16_t flags) {
  Bytes b;
  put32(b, layout);
  for (int i = 0; i < 8; ++i) put8(b, 0);
  // Matches the id that the master list gives to the master.
  put32(b, 0x80000001);
  put32(b, notes_id);
  put16(b, flags);
  put16(b, 0);
  return rec(0x03EF, b, 0, 2);
}

// Joins the two numbers an object goes by: the persist id locates its record through the
// directory, and the slide id is what other records quote, as slide 1 quotes 300 for its notes.
Bytes persist_atom(uint32_t persist, uint32_t slide_id) {
  Bytes b;
  put32(b, persist);
  put32(b, 0);
  put32(b, 0);
  put32(b, slide_id);
  put32(b, 0);
  return rec(0x03F3, b);
}

Bytes font_entity(const std::u16string& name, uint16_t index) {
  Bytes b = utf16(name);
  // The name field has a fixed 64 bytes, or 32 UTF-16 units: shorter names are padded with zeros
  // and longer ones cut.
  b.resize(64, 0);
  for (int i = 0; i < 4; ++i) put8(b, 0);
  return rec(0x0FB7, b, index);
}

// Widens each char to one UTF-16 unit, so the input must be ASCII.
Bytes cstring(const std::string& s, uint16_t instance) { return rec(0x0FBA, utf16(std::u16string(s.begin(), s.end())), instance); }

// Offset and size tie this entry to a blip in the Pictures stream; the size counts the blip's
// 8-byte header too.
Bytes fbse(uint8_t kind, uint32_t size, uint32_t offset) {
  Bytes b;
  put8(b, kind);
  put8(b, kind);
  for (int i = 0; i < 16; ++i) put8(b, uint8_t(i));
  put16(b, 0);
  put32(b, size);
  put32(b, 1);
  put32(b, offset);
  for (int i = 0; i < 4; ++i) put8(b, 0);
  return rec(0xF007, b, kind, 2);
}

// Slide headers and footers: flags and the footer text.
Bytes headers_footers(uint16_t flags, const std::string& footer) {
  Bytes atom;
  put16(atom, 0);
  put16(atom, flags);
  std::vector<Bytes> kids{rec(0x0FDA, atom)};
  if (!footer.empty()) kids.push_back(cstring(footer, 2));
  return cont(0x0FD9, kids, 3);
}

Bytes title_shape(uint32_t id, const std::vector<Bytes>& text_records) {
  return shape(1, id, 0xA00, {fopt({{0x01BF, 0x00100000}, {0x01FF, 0x00080000}}), client_anchor(288, 144, 5472, 864),
                              placeholder(13), text_box(text_records)});
}

}  // namespace

Sample sample_presentation(bool encrypt_session, bool encrypted_token) {
  Sample s;
  s.png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  for (int i = 0; i < 40; ++i) s.png.push_back(uint8_t(i * 7));
  // Long stretches of 0x20 give the compressor something to shrink, while every thirteenth byte
  // varies. Values wrap at 256, so index 299 stores 43.
  for (int i = 0; i < 300; ++i) s.emf.push_back(uint8_t(i % 13 == 0 ? i : 0x20));

  // Pictures stream: a PNG blip, then a compressed EMF blip.
  Bytes pictures;
  Bytes png_body(16, 0xAA);
  // One tag byte follows the 16 identifier bytes, so the image itself starts 17 bytes into the
  // body.
  put8(png_body, 0xFF);
  append(png_body, s.png);
  append(pictures, rec(0xF01E, png_body, 0x6E0));
  // Has to be read between the two appends. The PNG is 48 bytes, its body 65 and its record 73, so
  // the EMF blip starts at 73.
  uint32_t emf_at = uint32_t(pictures.size());
  Bytes zlib{0x78, 0x9C};
  append(zlib, kova::zip::deflate(s.emf.data(), s.emf.size()));
  for (int i = 0; i < 4; ++i) put8(zlib, 0);  // adler-32, not checked
  Bytes emf_body(16, 0xBB);
  put32(emf_body, uint32_t(s.emf.size()));
  for (int i = 0; i < 24; ++i) put8(emf_body, 0);
  // The compressed length comes before the data, which is why zlib is built first. Together with
  // the uncompressed size, 300, these fields make a 34-byte header after the identifier.
  put32(emf_body, uint32_t(zlib.size()));
  put8(emf_body, 0);
  put8(emf_body, 0xFE);
  append(emf_body, zlib);
  append(pictures, rec(0xF01A, emf_body, 0x3D4));

  Bytes doc_atom;
  // Page sizes are in 1/576 inch: 5760 by 4320 is 10 by 7.5 inches, or 9144000 by 6858000 EMU in
  // the converted file.
  for (int32_t v : {5760, 4320, 4320, 5760}) put32(doc_atom, uint32_t(v));
  doc_atom.resize(40, 0);
  Bytes ex_list_atom;
  put32(ex_list_atom, 1);
  Bytes link_atom;
  put32(link_atom, 7);
  Bytes master_list = cont(0x0FF0, {persist_atom(2, 0x80000001)}, 1);
  std::vector<Bytes> slides{persist_atom(3, 256)};
  // Outline text belongs to the persist atom before it, so it has to stand between the entries of
  // slide 1 and slide 2.
  for (const Bytes& t : text(0, u"Quarterly review")) slides.push_back(t);
  slides.push_back(persist_atom(4, 257));
  // Shapes name pictures by their place in this list, counted from 1, so swapping the entries
  // would swap the pictures on the slides.
  Bytes bstore = cont(0xF001, {fbse(6, uint32_t(png_body.size() + 8), 0), fbse(2, uint32_t(emf_body.size() + 8), emf_at)}, 2);
  Bytes document = cont(0x03E8, {
      rec(0x03E9, doc_atom, 0, 1),
      cont(0x03F2, {cont(0x07D5, {font_entity(u"Arial", 0), font_entity(u"Noto Sans KR", 1)})}),
      cont(0x0409, {rec(0x040A, ex_list_atom), cont(0x0FD7, {rec(0x0FD3, link_atom), cstring("Site", 0),
                                                               cstring("https://example.com/a?b=1&c=2", 1)})}),
      cont(0x040B, {cont(0xF000, {rec(0xF006, Bytes(16, 0)), bstore})}),
      master_list,
      cont(0x0FF0, slides, 0),
      cont(0x0FF0, {persist_atom(5, 300)}, 2),
      headers_footers(0x28, "Kova footer"),
      rec(0x03EA, {}),
  });

  // Master: scheme, title and body styles, title, slide-number and footer placeholders.
  auto meta = [](uint16_t type) {
    std::vector<Bytes> t = text(4, u"*");
    t.push_back(rec(type, Bytes(4, 0)));
    return t;
  };
  Bytes scheme;
  // The order is the scheme index. Entry 4, 0xC47244, is stored as bytes 44 72 C4, and the
  // ellipse's fill 0x08000004 resolves to it as 4472C4.
  for (uint32_t c : {0xFFFFFFu, 0x000000u, 0x808080u, 0x663300u, 0xC47244u, 0x00FF00u, 0x0000FFu, 0xFF00FFu})
    put32(scheme, c);  // bytes r, g, b, 0 read little-endian
  Bytes title_style, body_style;
  put16(title_style, 1);
  put32(title_style, 0);
  put32(title_style, 0x20001);
  put16(title_style, 1);   // bold
  put16(title_style, 44);  // size
  put16(body_style, 2);
  for (int level = 0; level < 2; ++level) {
    put32(body_style, 0x81);
    put16(body_style, 1);
    put16(body_style, 0x2022);
    put32(body_style, 0x20000);
    // Level 0 gets 28 points and level 1 gets 24. Slide 1's bold run sets no size and so inherits
    // 28.
    put16(body_style, uint32_t(28 - 4 * level));
  }
  Bytes master = cont(0x03F8, {slide_atom(0, 0, 0), rec(0x07F0, scheme, 1), rec(0x0FA3, title_style, 0),
                               rec(0x0FA3, body_style, 1),
                               drawing({shape(1, 2049, 0xA00, {client_anchor(288, 144, 5472, 864), placeholder(1),
                                                               text_box(text(0, u"Master title"))}),
                                        shape(1, 2050, 0xA00, {client_anchor(4800, 4000, 5400, 4200), placeholder(8),
                                                               text_box(meta(0x0FD8))}),
                                        shape(1, 2051, 0xA00, {client_anchor(2000, 4000, 3800, 4200), placeholder(9),
                                                               text_box(meta(0x0FFA))})})});

  // Slide 1.
  Bytes pf;  // second paragraph: bullet on, centred
  put16(pf, 1);
  put16(pf, 1);
  Bytes bold, size_color;
  put16(bold, 1);
  put16(size_color, 20);
  put32(size_color, 0xFE0000FF);  // red, by RGB
  Bytes range;
  // Covers characters 6 up to but not including 12, the word "Second". The range record has to
  // follow the link it applies to.
  put32(range, 6);
  put32(range, 12);
  // The text has 17 characters, but both kinds of run add up to 18 (6 + 12 and 5 + 1 + 12) because
  // the closing paragraph mark, absent from the text, is counted.
  std::vector<Bytes> body = text(1, u"First\rSecond\vline",
                                 style_runs({{6, 0, 0, {}}, {12, 1, 0x801, pf}},
                                            {{5, 0x1, bold}, {1, 0, {}}, {12, 0x60000, size_color}}));
  body.push_back(click_link(7));
  body.push_back(rec(0x0FDF, range));
  Bytes outline_ref;
  // Index 0 picks the first outline text listed for this slide; the title box holds no characters
  // of its own.
  put32(outline_ref, 0);
  Bytes slide1 = cont(0x03EE, {
      slide_atom(1, 300, 0x3),
      drawing({
          shape(1, 3073, 0xA00, {client_anchor(288, 144, 5472, 864), placeholder(13), text_box({rec(0x0F9E, outline_ref)})}),
          shape(1, 3074, 0xA00, {client_anchor(288, 1000, 5472, 3800), placeholder(14, 1), text_box(body)}),
          shape(3, 3075, 0xA00, {fopt({{0x0004, 90 << 16}, {0x0181, 0x08000004}, {0x01C0, 0x00332211}, {0x01CB, 25400}}),
                                 client_anchor(100, 200, 300, 300)}),
          shape(75, 3076, 0xA00, {fopt({{0x4104, 1}}), client_anchor(3000, 3000, 3600, 3500),
                                  cont(0xF011, {click_link(7)})}),
          cont(0xF003, {shape(0, 3077, 0x201, {rec(0xF009, [] {
                                                 Bytes b;
                                                 // The group's own coordinate space is 1000 by 1000,
                                                 // so the child from 0 to 500 fills its left half
                                                 // whatever the group's size on the page.
                                                 for (int32_t v : {0, 0, 1000, 1000}) put32(b, uint32_t(v));
                                                 return b;
                                               }(), 0, 1),
                                               client_anchor(400, 400, 600, 600)}),
                        shape(1, 3078, 0x202, {child_anchor(0, 0, 500, 1000)})}),
      }, shape(1, 3079, 0xC00, {fopt({{0x0181, 0x00CCEEFF}})})),
  });

  // Slide 2: a metafile picture, an arc (no DrawingML preset), a transition.
  Bytes show;
  for (int i = 0; i < 8; ++i) put8(show, 0);
  put8(show, 0);
  put8(show, 5);  // effect type: a transition
  put16(show, 0);
  for (int i = 0; i < 4; ++i) put8(show, 0);
  std::vector<Bytes> slide_number = text(4, u"No. *");
  Bytes at;
  // Position of the "*" in "No. *", counted from 0; a field takes its place there.
  put32(at, 4);
  slide_number.push_back(rec(0x0FD8, at));
  // Both edits store a whole slide from this one recipe, differing only in the title, so a title
  // from the wrong edit shows up at once.
  auto slide2 = [&](const std::u16string& title) {
    // PowerPoint 2002 tags with a time tree three levels deep: an animation.
    Bytes timing = cont(0xF144, {cont(0xF144, {cont(0xF144, {})}, 1)});
    Bytes tags = cont(0x1388, {cont(0x138A, {cstring("___PPT10", 0), rec(0x138B, timing)})});
    return cont(0x03EE, {slide_atom(14, 0, 0x6), rec(0x03F9, show), tags, headers_footers(0, ""),
                         drawing({title_shape(4097, text(0, title)),
                                  shape(75, 4098, 0xA00, {fopt({{0x4104, 2}}), client_anchor(500, 1000, 2500, 3000)}),
                                  shape(19, 4099, 0xA00, {client_anchor(3000, 1000, 4000, 2000)}),
                                  shape(1, 4100, 0xA00, {client_anchor(4800, 4000, 5400, 4200), placeholder(8),
                                                         text_box(slide_number)})})});
  };

  // Notes of slide 1.
  Bytes notes_atom;
  // The slide id of slide 1, the other half of the link made by notes id 300 in its slide atom.
  put32(notes_atom, 256);
  put16(notes_atom, 0);
  put16(notes_atom, 0);
  Bytes notes = cont(0x03F0, {rec(0x03F1, notes_atom, 0, 1),
                              drawing({shape(1, 5121, 0xA00, {client_anchor(400, 3000, 3900, 5500), placeholder(12),
                                                              text_box(text(2, u"Speaker note \u2014 \uC548\uB155"))})})});

  Builder b;
  // These persist ids must equal those in the persist atoms above: 2 for the master, 3 and 4 for
  // the slides, 5 for the notes.
  b.add(1, document);
  b.add(2, master);
  b.add(3, slide1);
  b.add(4, slide2(u"Old title"));
  b.add(5, notes);
  b.commit();
  b.add(4, slide2(u"New title"));
  // Must precede the commit, so that the directory written there contains the id the edit names.
  if (encrypt_session) b.add(6, cont(0x2F14, {rec(0x2F15, Bytes(32, 0))}));
  b.commit(1, encrypt_session ? 6 : 0);
  s.file = b.file(pictures, encrypted_token);
  return s;
}

// The encrypted file is the variant with a session named by the edit; its Current User token stays
// the ordinary one.
std::vector<std::pair<std::string, Bytes>> ppt_sample_files() {
  return {{"simple.ppt", sample_presentation().file}, {"encrypted.ppt", sample_presentation(true).file}};
}

}  // namespace kova::legacy::test::ppt
