// Linear probing; erase shifts the entries behind the gap back, so no
// tombstones are needed.
#include "link/rf_station_table.h"

static_assert((RfStationTable::kBuckets & (RfStationTable::kBuckets - 1)) == 0);

RfStat *RfStationTable::find(uint32_t id) const {
  if (id == 0) return nullptr;
  for (size_t i = home(id), n = 0; n < kBuckets; i = next(i), ++n) {
    if (buckets_[i].id == id) return buckets_[i].stat;
    if (buckets_[i].id == 0) return nullptr;
  }
  return nullptr;
}

bool RfStationTable::insert(uint32_t id, RfStat *stat) {
  if (id == 0 || size_ == kBuckets) return false;
  size_t i = home(id);
  while (buckets_[i].id != 0) {
    if (buckets_[i].id == id) return false;
    i = next(i);
  }
  buckets_[i] = {id, stat};
  ++size_;
  return true;
}

void RfStationTable::erase(uint32_t id) {
  if (id == 0) return;
  size_t i = home(id);
  for (size_t n = 0; buckets_[i].id != id; i = next(i), ++n)
    if (buckets_[i].id == 0 || n == kBuckets) return;
  // Move later entries of the run into the gap when their home lies at or
  // before it (cyclically).
  size_t gap = i;
  for (size_t j = next(gap); buckets_[j].id != 0; j = next(j)) {
    size_t h = home(buckets_[j].id);
    bool movable = gap <= j ? (h <= gap || h > j) : (h <= gap && h > j);
    if (movable) {
      buckets_[gap] = buckets_[j];
      gap = j;
    }
  }
  buckets_[gap] = {};
  --size_;
}
