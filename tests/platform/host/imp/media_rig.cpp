/*
 * Drives the IMP calls in the order the tests need: ISP and sensor first, then a frame source
 * bound to an encoder, then polling for encoded pictures. Each picture is copied into memory of
 * its own before its stream is released, so tests can keep it and hand it to ffprobe later. The
 * IMP state lives outside the fixture object, which is why teardown resets it.
 */
#include "media_rig.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "imp_host.h"

namespace imp_test {

IMPSensorInfo sensor_info(const char *name) {
  IMPSensorInfo s{};
  std::snprintf(s.name, sizeof s.name, "%s", name);
  s.cbus_type = TX_SENSOR_CONTROL_INTERFACE_I2C;
  std::snprintf(s.i2c.type, sizeof s.i2c.type, "%s", name);
  s.i2c.addr = 0x30;
  return s;
}

IMPFSChnAttr fs_attr(int w, int h, int sw, int sh, int fps) {
  IMPFSChnAttr a{};
  a.picWidth = w;
  a.picHeight = h;
  a.pixFmt = PIX_FMT_NV12;
  a.crop = {0, 0, 0, sw, sh};
  // Scaling is on only if the channel differs from the sensor: 160x96 on 2304x1296 scales,
  // 2304x1296 does not.
  a.scaler = {w != sw || h != sh, w, h};
  a.outFrmRateNum = fps;
  a.outFrmRateDen = 1;
  a.nrVBs = 2;
  a.type = FS_PHY_CHANNEL;
  return a;
}

void MediaRig::SetUp() {}

void MediaRig::TearDown() { imp_host::reset(); }

bool MediaRig::bring_up(const char *sensor) {
  IMPSensorInfo info = sensor_info(sensor);
  // The chain stops at the first failure and undoes nothing; the reset in TearDown clears what was
  // already up.
  return IMP_ISP_Open() == 0 && IMP_ISP_AddSensor(&info) == 0 && IMP_ISP_EnableSensor() == 0 &&
         IMP_System_Init() == 0 && IMP_ISP_EnableTuning() == 0;
}

bool MediaRig::make_stream(int n, IMPEncoderProfile profile, int w, int h, int fps, int gop, IMPEncoderRcMode mode,
                           int kbps) {
  IMPFSChnAttr fs = fs_attr(w, h, sensor_w, sensor_h, fps);
  IMPEncoderChnAttr enc;
  IMPCell src{DEV_ID_FS, n, 0}, dst{DEV_ID_ENC, n, 0};
  // SetDefaultParam must come before CreateChn, since it fills the otherwise uninitialised enc.
  // Pictures are requested last, once the bind is in place.
  return IMP_FrameSource_CreateChn(n, &fs) == 0 && IMP_Encoder_CreateGroup(n) == 0 &&
         IMP_Encoder_SetDefaultParam(&enc, profile, mode, static_cast<uint16_t>(w), static_cast<uint16_t>(h),
                                     static_cast<uint32_t>(fps), 1, static_cast<uint32_t>(gop), 1, -1,
                                     static_cast<uint32_t>(kbps)) == 0 &&
         IMP_Encoder_CreateChn(n, &enc) == 0 && IMP_Encoder_RegisterChn(n, n) == 0 &&
         IMP_System_Bind(&src, &dst) == 0 && IMP_FrameSource_EnableChn(n) == 0 &&
         IMP_Encoder_StartRecvPic(n) == 0;
}

bool MediaRig::take_one(int chn, Picture &out, uint32_t wait_ms) {
  if (IMP_Encoder_PollingStream(chn, wait_ms) != 0) return false;
  IMPEncoderStream s;
  if (IMP_Encoder_GetStream(chn, &s, false) != 0) return false;
  out = Picture{};
  out.seq = s.seq;
  const auto *base = reinterpret_cast<const uint8_t *>(s.virAddr);
  for (uint32_t i = 0; i < s.packCount; ++i) {
    const IMPEncoderPack &p = s.pack[i];
    out.nal_types.push_back(p.nalType.h264NalType);
    // With several packs, the last one's timestamp stays.
    out.timestamp_us = p.timestamp;
    // With a 1000-byte buffer, a pack of 300 at offset 900 gives 100 bytes from the tail, then 200
    // from the start. One that ends exactly at 1000 does not wrap.
    if (p.offset + p.length > s.streamSize) {
      const uint32_t first = s.streamSize - p.offset;
      out.bytes.insert(out.bytes.end(), base + p.offset, base + s.streamSize);
      out.bytes.insert(out.bytes.end(), base, base + (p.length - first));
      out.wrapped = true;
    } else {
      out.bytes.insert(out.bytes.end(), base + p.offset, base + p.offset + p.length);
    }
  }
  // A failed release returns false although out is already filled.
  return IMP_Encoder_ReleaseStream(chn, &s) == 0;
}

std::vector<Picture> MediaRig::take(int chn, int count) {
  std::vector<Picture> pics;
  for (int i = 0; i < count; ++i) {
    Picture p;
    // A failure ends the loop early, so the result may hold fewer than count pictures.
    if (!take_one(chn, p)) break;
    pics.push_back(std::move(p));
  }
  return pics;
}

std::string MediaRig::probe(const std::vector<Picture> &pics) {
  const std::string file = root.host("/tmp/stream.bin");
  {
    // The inner scope closes and flushes the file before ffprobe opens it.
    std::ofstream out(file, std::ios::binary);
    for (const Picture &p : pics) out.write(reinterpret_cast<const char *>(p.bytes.data()), static_cast<std::streamsize>(p.bytes.size()));
  }
  // Error output is merged in, so a failed probe shows its message in the returned string.
  const std::string cmd = "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 '" + file + "' 2>&1";
  std::string result;
  if (FILE *f = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, f) != nullptr) result += buf;
    pclose(f);
  }
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
  return result;
}

}  // namespace imp_test
