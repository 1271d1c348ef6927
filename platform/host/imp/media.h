#pragma once
// The state of the host media system behind the API: ISP and sensor, frame
// source channels, encoder groups and channels, OSD groups and regions, and
// the bind graph. One instance per process, as on the camera.
//
// Locking: Media::mu guards everything here except the inside of an encoder
// channel (its own mutex, always taken after Media::mu, never before).
#include <imp/imp_encoder.h>
#include <imp/imp_framesource.h>
#include <imp/imp_isp.h>
#include <imp/imp_ivs.h>
#include <imp/imp_osd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bind_graph.h"
#include "encoder_channel.h"
#include "frame.h"
#include "frame_rate.h"
#include "person_scene.h"
#include "sensor_modes.h"

namespace imp_host {

inline constexpr int kFsChannels = 3;
inline constexpr int kEncGroups = 6;
inline constexpr int kEncChannels = 9;
inline constexpr int kIvsGroups = 4;
inline constexpr int kIvsChannels = 4;
inline constexpr int kOsdGroups = 4;
inline constexpr int kOsdRegions = 512;

struct IspState {
  bool open = false;
  bool sensor_added = false;
  bool sensor_enabled = false;
  bool tuning = false;
  SensorMode mode{};
  IMPSensorInfo info{};
  uint32_t fps_num = 20, fps_den = 1;
  FrameRate rate() const { return {fps_num > 0 ? fps_num : 20, fps_den > 0 ? fps_den : 1}; }
  bool hflip = false, vflip = false, night = false;
  unsigned char brightness = 128, contrast = 128, saturation = 128, sharpness = 128;
  IMPISPAntiflickerAttr antiflicker = IMPISP_ANTIFLICKER_DISABLE;
  uint32_t hilight = 0;
};

struct HeldFrame {
  FramePtr frame;
  IMPFrameInfo info{};
};

struct FsChannel {
  bool created = false;
  bool enabled = false;
  IMPFSChnAttr attr{};
  RateThinner thin;  // which sensor pictures the channel keeps
  int depth = 0;
  int snap_waiters = 0;
  FramePtr latest;
  std::list<FramePtr> queue;                       // for GetFrame
  std::list<std::unique_ptr<HeldFrame>> held;      // handed out by GetFrame
};

// An analysis channel: the interface it runs and the latest picture its group
// handed it.
struct IvsChannel {
  bool created = false;
  IMPIVSInterface *iface = nullptr;  // the caller's
  int group = -1;                    // registered to; -1: none
  bool receiving = false;
  FramePtr pending;                  // not yet analysed
  bool busy = false;                 // a reader runs the interface
  uint64_t epoch = 0;                // bumped when waiters must give up
};

struct OsdRegion {
  bool used = false;
  IMPOSDRgnAttr attr{};
  std::shared_ptr<const std::vector<uint8_t>> data;  // copy of the picture data
  uint64_t updates = 0;                                // times data was replaced
};

struct OsdGroup {
  bool created = false;
  bool started = false;
  std::map<int, IMPOSDGrpRgnAttr> regions;  // handle -> its attributes in this group
};

class Media {
 public:
  Media();
  ~Media();

  std::mutex mu;
  std::condition_variable frame_cv;  // a frame-source picture was made

  bool system_running = false;
  std::chrono::steady_clock::time_point clock_base = std::chrono::steady_clock::now();
  int64_t clock_offset_us = 0;

  IspState isp;
  std::array<FsChannel, kFsChannels> fs;

  std::array<bool, kEncGroups> enc_group_created{};
  std::array<int, kEncChannels> enc_registered_group{};  // -1: not registered
  std::array<int, kEncChannels> enc_max_streams{};
  std::array<uint32_t, kEncChannels> enc_buffer_size{};  // 0: by picture size
  std::array<std::shared_ptr<EncoderChannel>, kEncChannels> enc;

  int osd_pool_size = 0;
  std::array<OsdGroup, kOsdGroups> osd;
  std::array<OsdRegion, kOsdRegions> regions;

  std::array<bool, kIvsGroups> ivs_group_created{};
  std::array<IvsChannel, kIvsChannels> ivs;
  std::condition_variable ivs_cv;  // a picture for analysis, or a channel changed

  // Hands a picture that reached IVS group `group` to its receiving channels
  // (call with mu held).
  void ivs_deliver(int group, const FramePtr &frame);

  BindGraph graph{{kFsChannels, kEncGroups, kIvsGroups, kOsdGroups}};

  uint64_t sensor_pictures = 0;  // made
  uint64_t sensor_dropped = 0;   // due while the host was too busy to make them: gone

  // The scripted persons, read when the sensor starts, and the picture their
  // time counts from.
  std::vector<ScriptedPerson> persons;
  uint64_t persons_first_picture = 0;

  // Starts and stops the sensor's picture thread (call without mu held).
  void start_sensor();
  void stop_sensor();
  // Tears down every channel, group, region and binding (call without mu).
  void tear_down();

  int64_t now_us() const;
  // A steady-clock instant on the media clock (call with mu held).
  int64_t media_us(std::chrono::steady_clock::time_point t) const;

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  void sensor_loop();
  // `count` pictures due from `first` on, one period apart, that were not
  // made in time (call with mu held).
  void sensor_missed_locked(TimePoint first, int64_t count, std::chrono::microseconds period);
  // One sensor picture, captured at `capture` on the sensor's own schedule.
  void sensor_tick(TimePoint capture);

  std::thread sensor_thread_;
  bool sensor_stop_ = false;
  std::condition_variable sensor_cv_;
};

Media &media();

}  // namespace imp_host
