#pragma once
// Controls of the host media stand-in that the camera's API does not have:
// for tests and host tools only, never for product code.
#include <imp/imp_common.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace imp_host {

// Size of the stream buffer of encoder channel `chn` when it is next created
// (0: the default, half a byte per pixel and at least 64 KiB). -1 for a bad
// channel number, else 0.
int set_stream_buffer_size(int chn, uint32_t bytes);

// Pictures the sensor has made since the process started.
uint64_t sensor_pictures();
// Pictures the sensor dropped since the process started: due while the host
// was too busy to make them in time (a sensor never makes a picture late).
uint64_t sensor_dropped_pictures();

// Capture times (media clock, microseconds) of the pictures that encoder
// channel `chn` kept by its frame rate but lost: for lack of room, because its
// reader fell behind, or because the sensor dropped them; empty for a channel
// that does not exist.
std::vector<int64_t> encoder_lost_pictures(int chn);

// The bindings in place, in the order they were made.
std::vector<std::pair<IMPCell, IMPCell>> bindings();

// The picture data of OSD region `handle` as the OSD blends it (empty when it
// has none) and how many times it was replaced. false for no such region.
bool osd_region_data(int handle, std::vector<uint8_t> *data, uint64_t *updates);

// Tears the whole media system down (channels, groups, bindings, system,
// sensor, ISP), as at a power cycle.
void reset();

}  // namespace imp_host
