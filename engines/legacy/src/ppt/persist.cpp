/*
 * Walks a file's saves from newest to oldest and builds the map from persist id to record offset.
 * The Current User stream supplies a token and the offset of the newest edit; each edit then
 * supplies a directory to read and the offset of the edit before it, until that offset is 0. The
 * order matters, because the first offset stored for an id stays.
 */
#include "ppt/persist.h"

#include <string>
#include <unordered_set>

#include "bytes.h"
#include "ppt/records.h"

namespace kova::legacy::ppt {

namespace {

constexpr uint32_t kTokenPlain = 0xE391C05F, kTokenEncrypted = 0xF3D1C4DF;
constexpr int kMaxEdits = 4096;  // far beyond any real save history

bool read_directory(const uint8_t* doc, size_t size, uint32_t at, PersistIndex& out, std::string& error) {
  Record dir;
  if (!read_record(doc, size, at, dir) || dir.type != rt::PersistDirectory) {
    error = "persist directory missing at offset " + std::to_string(at);
    return false;
  }
  Cursor c(dir.body, dir.size);
  while (c.left() >= 4) {
    uint32_t head = c.u32();
    // The low 20 bits are the first id and the high 12 the count: 0x00300005 covers ids 5, 6 and
    // 7.
    uint32_t first = head & 0xFFFFF, count = head >> 20;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t offset = c.u32();
      if (!c.ok()) break;
      // Newer edits are read first: keep the first offset seen for an id.
      out.offsets.emplace(first + i, offset);
    }
    // The break above leaves only the inner loop, so this test is what turns a short entry into a
    // failure.
    if (!c.ok()) {
      error = "persist directory entry runs past its record";
      return false;
    }
  }
  return true;
}

}  // namespace

bool read_persist(const uint8_t* cu, size_t cu_size, const uint8_t* doc, size_t doc_size, PersistIndex& out,
                  std::string& error) {
  Record atom;
  if (!read_record(cu, cu_size, 0, atom) || atom.type != rt::CurrentUserAtom || atom.size < 12) {
    error = "Current User stream has no CurrentUserAtom";
    return false;
  }
  uint32_t token = le32(atom.body + 4);
  if (token == kTokenEncrypted) {
    out.encrypted = true;
    return true;
  }
  if (token != kTokenPlain) {
    error = "Current User header token is not a PowerPoint 97-2003 token";
    return false;
  }
  uint32_t edit = le32(atom.body + 8);
  std::unordered_set<uint32_t> seen;
  bool first = true;
  while (true) {
    // The set catches an offset met twice, while the counter bounds a long chain of distinct
    // offsets.
    if (!seen.insert(edit).second || ++out.edits > kMaxEdits) {
      error = "the edit chain loops";
      return false;
    }
    Record ue;
    if (!read_record(doc, doc_size, edit, ue) || ue.type != rt::UserEditAtom || ue.size < 28) {
      error = "UserEditAtom missing at offset " + std::to_string(edit);
      return false;
    }
    uint32_t last_edit = le32(ue.body + 8);
    uint32_t directory = le32(ue.body + 12);
    if (first) {
      out.document_ref = le32(ue.body + 16);
      // The optional last field names the encryption session's persist object.
      if (ue.size >= 32 && le32(ue.body + 28) != 0) {
        out.encrypted = true;
        return true;
      }
      first = false;
    }
    if (!read_directory(doc, doc_size, directory, out, error)) return false;
    if (last_edit == 0) break;
    edit = last_edit;
  }
  // This can be checked only after the whole chain, since the entry may sit in the oldest
  // directory.
  if (!out.offsets.count(out.document_ref)) {
    error = "the document's persist id has no directory entry";
    return false;
  }
  return true;
}

}  // namespace kova::legacy::ppt
