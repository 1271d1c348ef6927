/*
 * Cuts an Annex B stream into units by searching for one start code after another, each search
 * beginning behind the code just found. Neighbouring units adjoin without gap or overlap, and the
 * last one runs to the end of the data.
 */
#include "nal_units.h"

namespace imp_host {
namespace {

// Position of the next 00 00 01 at or after `from`, or size.
size_t find_start(const uint8_t *d, size_t size, size_t from) {
  // Written as i + 2 < size because size - 2 would wrap round for inputs shorter than two bytes.
  for (size_t i = from; i + 2 < size; ++i)
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) return i;
  return size;
}

}  // namespace

std::vector<NalUnit> split_annexb(const uint8_t *data, size_t size, bool hevc) {
  std::vector<NalUnit> units;
  size_t pos = find_start(data, size, 0);
  while (pos < size) {
    size_t begin = (pos > 0 && data[pos - 1] == 0) ? pos - 1 : pos;  // four-byte start code
    if (!units.empty() && begin < units.back().offset + units.back().length)
      begin = units.back().offset + units.back().length;
    size_t header = pos + 3;
    size_t next = find_start(data, size, header);
    size_t end = next;
    // Same zero test as for begin, so the leading zero of a four-byte code goes to the next unit.
    // In 00 00 01 65 00 00 00 01 the first unit ends at 4, where the second begins.
    if (next < size && next > header && data[next - 1] == 0) end = next - 1;
    int type = 0;
    // A start code at the very end has no header byte and keeps type 0. Otherwise 0x67 gives 7 for
    // H.264, and 0x40 gives 32 for H.265.
    if (header < size) type = hevc ? (data[header] >> 1) & 0x3F : data[header] & 0x1F;
    units.push_back({begin, end - begin, type});
    pos = next;
  }
  return units;
}

}  // namespace imp_host
