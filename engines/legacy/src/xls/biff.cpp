/*
 * Splits a BIFF stream into records and reads numbers and strings out of them. RecordReader::next
 * glues CONTINUE bodies onto their record and notes each join in bounds, which RecordCursor then
 * uses to find the option byte that restarts a string there. A joined record points into the
 * reader's own buffer, so its data lasts only until the following next() call. A failed read
 * returns zero or null and leaves ok() false for good, so callers may check once after several
 * reads.
 */
#include "xls/biff.h"

#include <cstring>

#include "bytes.h"
#include "text.h"

namespace kova::legacy::xls {

RecordReader::RecordReader(const uint8_t* stream, size_t size, size_t start, size_t end)
    : data_(stream), end_(end < size ? end : size), pos_(start < size ? start : size) {}

bool RecordReader::next(Record& r) {
  if (pos_ + 4 > end_) {
    // One to three leftover bytes count as truncation; stopping exactly at the end does not.
    if (pos_ < end_) truncated_ = true;
    return false;
  }
  r.type = le16(data_ + pos_);
  size_t len = le16(data_ + pos_ + 2);
  r.offset = pos_;
  r.bounds.clear();
  if (pos_ + 4 + len > end_) {
    truncated_ = true;
    pos_ = end_;
    return false;
  }
  r.data = data_ + pos_ + 4;
  r.size = len;
  pos_ += 4 + len;
  // Join following CONTINUE records.
  bool joined = false;
  while (pos_ + 4 <= end_ && le16(data_ + pos_) == rt::kContinue) {
    size_t clen = le16(data_ + pos_ + 2);
    // A CONTINUE cut short is left in place, so the following call meets it and reports the
    // truncation.
    if (pos_ + 4 + clen > end_) break;
    if (!joined) {
      // Copying starts only at the first CONTINUE; other records stay views into the stream.
      joined_.assign(r.data, r.data + r.size);
      joined = true;
    }
    // Taken before the insert: bodies of 100, 20 and 30 bytes give bounds 100 and 120.
    r.bounds.push_back(joined_.size());
    joined_.insert(joined_.end(), data_ + pos_ + 4, data_ + pos_ + 4 + clen);
    pos_ += 4 + clen;
  }
  if (joined) {
    // Set after the last insert, because growing the buffer can move it.
    r.data = joined_.data();
    r.size = joined_.size();
  }
  return true;
}

void RecordCursor::seek(size_t p) {
  if (p > r_.size) {
    ok_ = false;
    pos_ = r_.size;
  } else {
    pos_ = p;
  }
}

uint8_t RecordCursor::u8() {
  if (left() < 1) return ok_ = false, 0;
  return r_.data[pos_++];
}
uint16_t RecordCursor::u16() {
  if (left() < 2) return ok_ = false, pos_ = r_.size, 0;
  pos_ += 2;
  return le16(r_.data + pos_ - 2);
}
uint32_t RecordCursor::u32() {
  if (left() < 4) return ok_ = false, pos_ = r_.size, 0;
  pos_ += 4;
  return le32(r_.data + pos_ - 4);
}
double RecordCursor::f64() {
  if (left() < 8) return ok_ = false, pos_ = r_.size, 0.0;
  pos_ += 8;
  return lef64(r_.data + pos_ - 8);
}
const uint8_t* RecordCursor::bytes(size_t n) {
  if (left() < n) return ok_ = false, pos_ = r_.size, nullptr;
  pos_ += n;
  return r_.data + pos_ - n;
}

void RecordCursor::sync_bounds() {
  // bi_ normally only moves forward; after a seek backwards the search restarts.
  if (bi_ > 0 && bi_ <= r_.bounds.size() && r_.bounds[bi_ - 1] >= pos_) bi_ = 0;  // moved back
  while (bi_ < r_.bounds.size() && r_.bounds[bi_] < pos_) ++bi_;
}

size_t RecordCursor::next_bound() {
  sync_bounds();
  size_t i = bi_;
  if (i < r_.bounds.size() && r_.bounds[i] == pos_) ++i;
  return i < r_.bounds.size() ? r_.bounds[i] : r_.size;
}

std::string RecordCursor::chars(size_t cch, bool high) {
  std::string out;
  // Capped by the bytes left, so a bogus count cannot force a huge allocation.
  out.reserve(cch < left() ? cch : left());
  size_t left_chars = cch;
  while (left_chars > 0 && ok_) {
    // A join right here starts with a fresh option byte.
    sync_bounds();
    // The width can change in mid-string, so it is read anew at each join.
    if (bi_ < r_.bounds.size() && r_.bounds[bi_] == pos_) high = u8() & 1;
    size_t room = next_bound() - pos_;
    size_t unit = high ? 2 : 1;
    size_t n = room / unit;
    if (n > left_chars) n = left_chars;
    // Less than one whole character before the join: failing here also keeps the loop from
    // spinning.
    if (n == 0) {
      ok_ = false;
      break;
    }
    const uint8_t* p = bytes(n * unit);
    if (!p) break;
    if (high) append_utf16le(out, p, n);
    else append_latin1(out, p, n);
    left_chars -= n;
  }
  return out;
}

std::string RecordCursor::body(size_t cch, uint8_t flags, std::vector<std::pair<uint16_t, uint16_t>>* runs) {
  // Both sizes come before the characters, while the runs and the extra data follow them, so the
  // reads must keep this order.
  size_t run_count = (flags & 0x08) ? u16() : 0;
  uint32_t ext = (flags & 0x04) ? u32() : 0;
  std::string s = chars(cch, flags & 1);
  if (run_count) {
    if (runs) runs->clear();
    for (size_t i = 0; i < run_count && ok_; ++i) {
      uint16_t ich = u16();
      uint16_t ifnt = u16();
      if (runs) runs->emplace_back(ich, ifnt);
    }
  }
  if (ext) skip(ext);
  return s;
}

std::string RecordCursor::unicode16() {
  uint16_t cch = u16();
  uint8_t flags = u8();
  return body(cch, flags, nullptr);
}

std::string RecordCursor::unicode8() {
  uint8_t cch = u8();
  uint8_t flags = u8();
  return body(cch, flags, nullptr);
}

std::string RecordCursor::rich(std::vector<std::pair<uint16_t, uint16_t>>* runs) {
  uint16_t cch = u16();
  uint8_t flags = u8();
  return body(cch, flags, runs);
}

}  // namespace kova::legacy::xls
