// Snapshots: one JPEG picture of channel 2 into a file or a caller's buffer.
#include "ingenic_snap.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cmtx.h"
#include "device_root.h"
#include "ingenic_stream_packs.h"
#include "ingenic_venc.h"
#include "utils_log.h"

namespace {

constexpr int kTakeAttempts = 10;
constexpr uint32_t kPollMs = 1000;
constexpr mode_t kFileMode = 0644;

// A non-null mutex marks the module as initialised, and the entry points that take it give up
// early without one. info and venc point into the caller's record. created follows the channel,
// while receiving survives a detach so that attach can restore it.
struct SnapState {
  snap_info *info = nullptr;
  const venc_info *venc = nullptr;
  cmtx mutex = nullptr;
  bool created = false;
  bool receiving = false;  // started by the module (not by a snapshot)
};

SnapState &snap() {
  static SnapState s;
  return s;
}

// Read from the record at each channel creation, which is how a re-attached channel gets the
// changed rate.
int sub_fps() { return ingenic_venc_fps(snap().venc->infos[1].framerate); }

int create_channel() {
  SnapState &s = snap();
  const int rc = ingenic_venc_Create(INGENIC_SNAP_GROUP, INGENIC_SNAP_CHANNEL, s.info->width, s.info->height,
                                     sub_fps(), 1);
  // Both failure codes, 0 and -1, leave created false, so a later attach tries again.
  s.created = rc == 1;
  return rc;
}

// One encoded picture of the channel: up to kTakeAttempts polls and takes.
bool take(IMPEncoderStream *stream) {
  // A poll that times out is only logged and the take is still tried. The polls alone can last 10
  // x 1000 ms = 10 s, during which the caller holds the snapshot mutex.
  for (int i = 0; i < kTakeAttempts; ++i) {
    if (IMP_Encoder_PollingStream(INGENIC_SNAP_CHANNEL, kPollMs) != 0) {
      LOG_E("IMP_Encoder_PollingStream(%d) timeout", INGENIC_SNAP_CHANNEL);
    }
    if (IMP_Encoder_GetStream(INGENIC_SNAP_CHANNEL, stream, true) == 0) return true;
    LOG_E("IMP_Encoder_GetStream(%d) failed", INGENIC_SNAP_CHANNEL);
  }
  return false;
}

// Writes len bytes; false (logged as the caller says) on a short write.
bool write_piece(int fd, const ingenic_pack_piece &piece, uint32_t i, const char *what) {
  const ssize_t ret = write(fd, piece.data, piece.len);
  // The length is made signed so that write's -1 compares as a plain mismatch. A partial write
  // also counts as failure and is not continued.
  if (ret == static_cast<ssize_t>(piece.len)) return true;
  utils_log_print(LOG_LEVEL_ERROR, "[%s][%04d]stream write ret(%d) != pack[%d].%s(%d) error:%s\n", "save_stream",
                  __LINE__, static_cast<int>(ret), static_cast<int>(i), what, static_cast<int>(piece.len),
                  std::strerror(errno));
  return false;
}

// Hands the pieces of every pack of non-zero length, in order, to fn(piece,
// pack index, piece index, piece count), until fn returns false. false when
// a pack lies outside the stream buffer (logged) or fn stopped.
template <typename Fn>
bool each_piece(const IMPEncoderStream &stream, Fn fn) {
  for (uint32_t i = 0; i < stream.packCount; ++i) {
    if (stream.pack[i].length == 0) continue;
    ingenic_pack_piece pieces[2];
    const int n = ingenic_pack_pieces(stream, i, pieces);
    if (n == 0) {
      LOG_E("pack[%u] lies outside the stream buffer", i);
      return false;
    }
    for (int k = 0; k < n; ++k) {
      if (!fn(pieces[k], i, k, n)) return false;
    }
  }
  return true;
}

// Stops at the first short write.
void save_stream(int fd, const IMPEncoderStream &stream) {
  each_piece(stream, [fd](const ingenic_pack_piece &piece, uint32_t i, int k, int n) {
    // The label names the part that failed: a pack in one piece logs length, the first of two logs
    // remSize and the second (length-remSize).
    return write_piece(fd, piece, i, n == 1 ? "length" : k == 0 ? "remSize" : "(length-remSize)");
  });
}

void write_picture(const char *path) {
  // The file is created or emptied before the picture is awaited, so it stays empty when take
  // gives up.
  const int fd = open(camd::root_path(path).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
  if (fd < 0) {
    LOG_E("failed: %s\n", std::strerror(errno));
    return;
  }
  IMPEncoderStream stream{};
  if (take(&stream)) {
    save_stream(fd, stream);
    // The pieces point into the encoder's buffer, so the stream goes back only after they are
    // written, and only if it was taken.
    IMP_Encoder_ReleaseStream(INGENIC_SNAP_CHANNEL, &stream);
  }
  close(fd);
}

// Bytes of all packs of the picture.
uint64_t picture_size(const IMPEncoderStream &stream) {
  // Summed in 64 bits so that the total cannot wrap round and slip under the caller's size check.
  uint64_t total = 0;
  for (uint32_t i = 0; i < stream.packCount; ++i) total += stream.pack[i].length;
  return total;
}

// Does no bounds check of its own: the caller must have compared picture_size with the room in
// out. A pack outside the stream gives -1, with the earlier packs already copied.
int copy_picture(const IMPEncoderStream &stream, uint8_t *out) {
  uint32_t at = 0;
  const bool whole = each_piece(stream, [&](const ingenic_pack_piece &piece, uint32_t, int, int) {
    std::memcpy(out + at, piece.data, piece.len);
    at += piece.len;
    return true;
  });
  return whole ? static_cast<int>(at) : -1;
}

}  // namespace

int Ingenic_Snap_Init(camera_param *param) {
  SnapState &s = snap();
  if (param == nullptr) return 0;
  s.info = &param->snap_info;
  s.venc = &param->venc_info;
  s.receiving = false;
  // A repeated init keeps the existing mutex. It also stays when the channel creation below fails,
  // so attach can still create the channel later.
  if (s.mutex == nullptr) s.mutex = cmtx_create();
  LOG_I("venc for snap width %d, height %d frameate %d!!!", s.info->width, s.info->height, sub_fps());
  return create_channel() == 1 ? 1 : 0;
}

int ingenic_snap_uninit() {
  SnapState &s = snap();
  if (s.mutex == nullptr) return 0;
  // A channel that is already detached counts as success.
  int rc = 1;
  {
    // The inner block ends the hold before cmtx_delete, since a mutex must not be deleted while it
    // is held.
    cmtx_hold hold(s.mutex);
    if (s.created) rc = ingenic_venc_Destroy(INGENIC_SNAP_CHANNEL);
    s.created = false;
    s.receiving = false;
  }
  cmtx_delete(s.mutex);
  s.mutex = nullptr;
  return rc;
}

int ingenic_snap_start() {
  SnapState &s = snap();
  if (s.mutex == nullptr) return 0;
  cmtx_hold hold(s.mutex);
  const int rc = ingenic_venc_Start(INGENIC_SNAP_CHANNEL);
  s.receiving = rc == 1;
  return rc;
}

int ingenic_snap_stop() {
  SnapState &s = snap();
  if (s.mutex == nullptr) return 0;
  cmtx_hold hold(s.mutex);
  s.receiving = false;
  return ingenic_venc_Stop(INGENIC_SNAP_CHANNEL);
}

int ingenic_snap_once(const char *path) {
  SnapState &s = snap();
  if (s.mutex == nullptr) return -1;
  cmtx_hold hold(s.mutex);
  if (ingenic_venc_Start(INGENIC_SNAP_CHANNEL) != 1) return -1;
  std::string target = path != nullptr ? path : "";
  // strnlen keeps the read inside the array even if the default path fills it without a
  // terminating zero.
  if (target.empty()) target.assign(s.info->path, strnlen(s.info->path, sizeof s.info->path));
  if (target.empty()) {
    // No early return here: the channel was started above and must still reach the Stop below.
    LOG_E("no snapshot path given and no default path set");
  } else {
    write_picture(target.c_str());
  }
  // The Stop below also ends a reception begun by ingenic_snap_start, so the flag is cleared and
  // attach will not resume it.
  s.receiving = false;
  return ingenic_venc_Stop(INGENIC_SNAP_CHANNEL) == 1 ? 0 : -1;
}

int ingenic_snap_to_buf(void *buf, int size) {
  if (buf == nullptr) {
    LOG_E("data == NULL");
    return -1;
  }
  SnapState &s = snap();
  if (s.mutex == nullptr) return -1;
  cmtx_hold hold(s.mutex);
  if (ingenic_venc_Start(INGENIC_SNAP_CHANNEL) != 1) return -1;
  int result = 0;
  IMPEncoderStream stream{};
  if (take(&stream)) {
    const uint64_t total = picture_size(stream);
    // The sign is tested first because a size of -1 cast to 64 bits unsigned would be larger than
    // any picture.
    if (size < 0 || total > static_cast<uint64_t>(size)) {
      LOG_E("data size too small data_size:%d  buffer_size:%d", static_cast<int>(total), size);
      result = -1;
    } else {
      result = copy_picture(stream, static_cast<uint8_t *>(buf));
    }
    // Reached for a refused picture as well, so the encoder gets its buffer back either way.
    IMP_Encoder_ReleaseStream(INGENIC_SNAP_CHANNEL, &stream);
  }
  s.receiving = false;
  // A failed stop replaces even a good byte count with -1.
  if (ingenic_venc_Stop(INGENIC_SNAP_CHANNEL) != 1) result = -1;
  return result;
}

int ingenic_snap_channel_detach() {
  SnapState &s = snap();
  if (s.mutex == nullptr) return 0;
  cmtx_hold hold(s.mutex);
  if (!s.created) return 1;
  // receiving is left alone here, as attach reads it to decide whether to start the new channel.
  s.created = false;
  return ingenic_venc_Destroy(INGENIC_SNAP_CHANNEL);
}

int ingenic_snap_channel_attach() {
  SnapState &s = snap();
  if (s.mutex == nullptr) return 0;
  cmtx_hold hold(s.mutex);
  // An existing channel is kept, so calling attach twice does not create it again.
  if (!s.created && create_channel() != 1) return 0;
  if (s.receiving && ingenic_venc_Start(INGENIC_SNAP_CHANNEL) != 1) return 0;
  return 1;
}
