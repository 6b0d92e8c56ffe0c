// PowerPoint files assembled record by record, so tests can make exactly the
// structures (and the damage) they need.
#ifndef KOVA_LEGACY_TESTS_PPT_BUILDERS_H
#define KOVA_LEGACY_TESTS_PPT_BUILDERS_H

#include <string>
#include <utility>
#include <vector>

#include "builders.h"

namespace kova::legacy::test::ppt {

Bytes rec(uint16_t type, const Bytes& body, uint16_t instance = 0, uint8_t version = 0);
Bytes cont(uint16_t type, const std::vector<Bytes>& children, uint16_t instance = 0);
Bytes utf16(const std::u16string& s);

// OfficeArt pieces.
using Props = std::vector<std::pair<uint16_t, int32_t>>;
Bytes fopt(const Props& props, const std::vector<Bytes>& complex = {});
Bytes client_anchor(int16_t left, int16_t top, int16_t right, int16_t bottom);
Bytes child_anchor(int32_t left, int32_t top, int32_t right, int32_t bottom);
Bytes placeholder(uint8_t type, int32_t position = 0);
Bytes click_link(uint32_t hyperlink_id, uint8_t action = 4);
// A shape: FSP (type, id, flags) followed by the given records.
Bytes shape(uint16_t type, uint32_t id, uint32_t flags, const std::vector<Bytes>& records);
// A page drawing: the patriarch group with the shapes, and optionally a background shape.
Bytes drawing(const std::vector<Bytes>& shapes, const Bytes& background = {});

// Text: header, characters and the style runs.
struct ParaRunSpec {
  uint32_t count;
  uint16_t level;
  uint32_t masks;
  Bytes fields;
};
struct CharRunSpec {
  uint32_t count;
  uint32_t masks;
  Bytes fields;
};
Bytes style_runs(const std::vector<ParaRunSpec>& paras, const std::vector<CharRunSpec>& chars);
std::vector<Bytes> text(uint32_t type, const std::u16string& chars, const Bytes& style = {});
Bytes text_box(const std::vector<Bytes>& records);

// The document stream grows record by record; each commit writes a persist
// directory and a UserEditAtom for the objects added since the last one.
class Builder {
 public:
  uint32_t add(uint32_t persist_id, const Bytes& record);
  // encrypt_session: a non-zero persist id makes the edit name an encryption session.
  void commit(uint32_t document_id = 1, uint32_t encrypt_session = 0);
  Bytes current_user(bool encrypted_token = false) const;
  Bytes file(const Bytes& pictures = {}, bool encrypted_token = false) const;

  Bytes doc;
  uint32_t last_edit = 0;
  std::vector<std::pair<uint32_t, uint32_t>> pending;
};

// The test presentation: a master; slide 1 with title (outline text), body
// with styled runs and a link, a rotated ellipse, a picture and a group;
// slide 2 with a metafile picture and an outline without a DrawingML
// counterpart; notes for slide 1. The second edit replaces slide 2's title.
struct Sample {
  Bytes file;
  Bytes png, emf;  // the pictures as stored
};
Sample sample_presentation(bool encrypt_session = false, bool encrypted_token = false);

// Named files for the fuzz seeds and the worker test: simple.ppt, encrypted.ppt.
std::vector<std::pair<std::string, Bytes>> ppt_sample_files();

}  // namespace kova::legacy::test::ppt

#endif
