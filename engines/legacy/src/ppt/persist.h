// The edit history of a PowerPoint file: the Current User stream names the
// newest UserEditAtom; each edit points to its persist directory and to the
// edit before it. Together they map persist ids to record offsets in the
// "PowerPoint Document" stream, newer edits overriding older ones.
#ifndef KOVA_LEGACY_PPT_PERSIST_H
#define KOVA_LEGACY_PPT_PERSIST_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace kova::legacy::ppt {

struct PersistIndex {
  std::unordered_map<uint32_t, uint32_t> offsets;  // persist id -> record offset
  uint32_t document_ref = 0;                       // persist id of the DocumentContainer
  bool encrypted = false;                          // an edit names a CryptSession10Container
  int edits = 0;
};

// Reads the chain. False with error set when the chain or a directory is
// damaged; an encrypted file returns true with encrypted set (nothing else
// is read from it).
bool read_persist(const uint8_t* current_user, size_t cu_size, const uint8_t* doc, size_t doc_size,
                  PersistIndex& out, std::string& error);

}  // namespace kova::legacy::ppt

#endif
