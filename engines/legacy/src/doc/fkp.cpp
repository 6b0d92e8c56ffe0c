/*
 * Collects property runs from 512-byte pages of the WordDocument stream. Both readers get the page
 * numbers from a bin table, unpack every page into runs, append them to the output and sort it,
 * which the binary search in find depends on. A bad bin table fails the whole read, while a page
 * with an impossible run count is merely skipped.
 */
#include "doc/fkp.h"

#include <algorithm>

#include "bytes.h"

namespace kova::legacy::doc {

namespace {

constexpr size_t kPage = 512;

// Page numbers of the FKPs a bin table lists.
bool pages(const uint8_t* plc, size_t plc_size, size_t word_size, std::vector<uint32_t>& out, std::string& error) {
  if (plc_size < 4 || (plc_size - 4) % 8 != 0) {
    error = "a property bin table is damaged";
    return false;
  }
  // n + 1 offsets of 4 bytes are followed by n page numbers of 4 bytes: 20 bytes give n = 2, with
  // the page numbers from byte 12.
  size_t n = (plc_size - 4) / 8;
  for (size_t i = 0; i < n; ++i) {
    uint32_t pn = le32(plc + 4 * (n + 1) + 4 * i) & 0x3FFFFF;
    if ((uint64_t(pn) + 1) * kPage > word_size) {
      error = "a property page lies outside the WordDocument stream";
      return false;
    }
    out.push_back(pn);
  }
  return true;
}

void sort_runs(PropRuns& out) {
  std::stable_sort(out.runs.begin(), out.runs.end(), [](const PropRun& a, const PropRun& b) { return a.fc < b.fc; });
}

}  // namespace

const PropRun* PropRuns::find(uint32_t fc) const {
  // Finds the first run that ends after fc, then checks that it has started. With runs [0, 10) and
  // [20, 30), offset 10 lands on the second and yields null. This relies on runs that do not
  // overlap.
  auto it = std::upper_bound(runs.begin(), runs.end(), fc, [](uint32_t v, const PropRun& r) { return v < r.fc_end; });
  return it != runs.end() && it->fc <= fc ? &*it : nullptr;
}

bool read_chpx(const uint8_t* word, size_t word_size, const uint8_t* plc, size_t plc_size, PropRuns& out,
               std::string& error) {
  std::vector<uint32_t> pns;
  if (!pages(plc, plc_size, word_size, pns, error)) return false;
  for (uint32_t pn : pns) {
    const uint8_t* page = word + size_t(pn) * kPage;
    size_t crun = page[kPage - 1];
    // The last byte of the page holds the count, so the offsets and the one-byte table must fit in
    // the 511 before it, which allows at most 101 runs.
    if (crun == 0 || 4 * (crun + 1) + crun > kPage - 1) continue;
    for (size_t i = 0; i < crun; ++i) {
      PropRun r;
      r.fc = le32(page + 4 * i);
      r.fc_end = le32(page + 4 * (i + 1));
      // Offsets are stored in 2-byte units. Zero means no properties; the run is still kept, with
      // an empty grpprl.
      size_t at = size_t(page[4 * (crun + 1) + i]) * 2;
      if (at != 0 && at < kPage - 1) {
        size_t cb = page[at];
        if (at + 1 + cb <= kPage - 1) r.grpprl.assign(page + at + 1, page + at + 1 + cb);
      }
      if (r.fc_end > r.fc) out.runs.push_back(std::move(r));
    }
  }
  sort_runs(out);
  return true;
}

bool read_papx(const uint8_t* word, size_t word_size, const uint8_t* plc, size_t plc_size, const uint8_t* data,
               size_t data_size, PropRuns& out, std::string& error) {
  std::vector<uint32_t> pns;
  if (!pages(plc, plc_size, word_size, pns, error)) return false;
  for (uint32_t pn : pns) {
    const uint8_t* page = word + size_t(pn) * kPage;
    size_t cpara = page[kPage - 1];
    if (cpara == 0 || 4 * (cpara + 1) + 13 * cpara > kPage - 1) continue;
    for (size_t i = 0; i < cpara; ++i) {
      PropRun r;
      r.fc = le32(page + 4 * i);
      r.fc_end = le32(page + 4 * (i + 1));
      size_t at = size_t(page[4 * (cpara + 1) + 13 * i]) * 2;
      if (at != 0 && at < kPage - 1) {
        size_t cb = page[at];
        // A nonzero cb gives 2 * cb - 1 bytes, so 5 means 9: two for istd and seven for grpprl.
        // When cb is 0 the next byte counts whole 2-byte units instead, so 5 there means 10.
        size_t start = at + 1, size = cb ? 2 * cb - 1 : 0;
        if (cb == 0 && at + 1 < kPage - 1) {
          size = 2 * size_t(page[at + 1]);
          start = at + 2;
        }
        if (size >= 2 && start + size <= kPage - 1) {
          r.istd = le16(page + start);
          r.grpprl.assign(page + start + 2, page + start + size);
        }
      }
      // A paragraph whose properties do not fit the page keeps them in the
      // Data stream (sprmPHugePapx).
      if (r.grpprl.size() >= 6 && le16(r.grpprl.data()) == 0x6646 && data) {
        uint32_t fc = le32(r.grpprl.data() + 2);
        if (uint64_t(fc) + 2 <= data_size) {
          size_t cb = le16(data + fc);
          if (uint64_t(fc) + 2 + cb <= data_size)
            r.grpprl.assign(data + fc + 2, data + fc + 2 + cb);
        }
      }
      if (r.fc_end > r.fc) out.runs.push_back(std::move(r));
    }
  }
  sort_runs(out);
  return true;
}

}  // namespace kova::legacy::doc
