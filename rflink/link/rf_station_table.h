#pragma once
// The station table: remote ids mapped to their station records, an
// open-addressing hash map of u32 keys with a fixed number of buckets. Id 0
// is never a key (it marks an empty bucket).
#include <array>
#include <cstddef>
#include <cstdint>

struct RfStat;

class RfStationTable {
 public:
  static constexpr size_t kBuckets = 8;  // at least twice the stations, a power of two

  // The record of id, or null.
  RfStat *find(uint32_t id) const;
  // Inserts id (non-zero, not yet present); false when the table is full.
  bool insert(uint32_t id, RfStat *stat);
  // Removes id when present.
  void erase(uint32_t id);
  size_t size() const { return size_; }

  // Calls f(id, record) for every occupied bucket.
  template <typename F>
  void for_each(F &&f) const {
    for (const Bucket &b : buckets_)
      if (b.id != 0) f(b.id, b.stat);
  }

 private:
  struct Bucket {
    uint32_t id = 0;
    RfStat *stat = nullptr;
  };
  static size_t home(uint32_t id) { return (id * 2654435761u) >> 29; }  // top 3 bits: 8 buckets
  static size_t next(size_t i) { return (i + 1) & (kBuckets - 1); }

  std::array<Bucket, kBuckets> buckets_{};
  size_t size_ = 0;
};
