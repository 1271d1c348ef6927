/*
 * Gives host tools access to the shared media() state under its mutex m.mu, with results handed
 * back by value; reset runs tear_down and stop_sensor first and only then locks m.mu to put the
 * settings back.
 */
#include "imp_host.h"

#include "media.h"

namespace imp_host {

int set_stream_buffer_size(int chn, uint32_t bytes) {
  if (chn < 0 || chn >= kEncChannels) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  m.enc_buffer_size[chn] = bytes;
  return 0;
}

uint64_t sensor_pictures() {
  auto &m = media();
  std::lock_guard lock(m.mu);
  return m.sensor_pictures;
}

uint64_t sensor_dropped_pictures() {
  auto &m = media();
  std::lock_guard lock(m.mu);
  return m.sensor_dropped;
}

std::vector<int64_t> encoder_lost_pictures(int chn) {
  if (chn < 0 || chn >= kEncChannels) return {};
  // The reference is taken under m.mu and lost() is called after unlocking; it keeps the channel
  // alive if it is destroyed meanwhile.
  std::shared_ptr<EncoderChannel> c;
  {
    auto &m = media();
    std::lock_guard lock(m.mu);
    c = m.enc[chn];
  }
  return c ? c->lost() : std::vector<int64_t>{};
}

std::vector<std::pair<IMPCell, IMPCell>> bindings() {
  auto &m = media();
  std::lock_guard lock(m.mu);
  return m.graph.edges();
}

void reset() {
  auto &m = media();
  m.tear_down();
  m.stop_sensor();
  std::lock_guard lock(m.mu);
  m.system_running = false;
  m.isp = IspState{};
  m.enc_max_streams.fill(3);
  m.enc_buffer_size.fill(0);
  m.osd_pool_size = 0;
}

}  // namespace imp_host
