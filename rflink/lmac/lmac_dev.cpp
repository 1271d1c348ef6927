// Device nodes, control ioctls and ack lists of the vantrx driver.
#include "lmac/lmac_dev.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "devnode.h"
#include "rf_log.h"
#include "vantrx_ioctl.h"

namespace {

constexpr const char *kNodePath[RF_NODE_COUNT] = {"/dev/vantrx_spi", "/dev/vantrx_spi.video",
                                                  "/dev/vantrx_spi.audio", "/dev/vantrx_spi.smsg"};

// -1 = closed. (Descriptor 0 is a valid descriptor when standard input is
// closed, so it cannot stand for "closed".)
std::atomic<int> g_fd[RF_NODE_COUNT] = {-1, -1, -1, -1};
// Opening and closing run one at a time.
std::mutex g_open_mu;

int control(const char *func, unsigned long code) {
  if (devnode_ioctl(dalfam_lmac_main_fd(), code, nullptr) < 0) {
    rf_syserr(func, "ioctl failed", errno);
    return -1;
  }
  return 0;
}

}  // namespace

int dalfam_lmac_open_spi() {
  std::lock_guard lock(g_open_mu);
  for (int i = 0; i < RF_NODE_COUNT; ++i) {
    int fd = g_fd[i].load();
    if (fd < 0) {
      fd = devnode_open(kNodePath[i], O_RDWR | O_SYNC);
      if (fd < 0) {
        rf_syserr(__func__, "open failed", errno);
        return -1;
      }
      g_fd[i].store(fd);
    }
    rf_log(__func__, "fd[%d] = %d\n", i, fd);
  }
  return g_fd[RF_NODE_MAIN].load();
}

void dalfam_lmac_close_spi() {
  std::lock_guard lock(g_open_mu);
  for (auto &fd : g_fd) {
    int old = fd.exchange(-1);
    if (old >= 0) devnode_close(old);
  }
}

int dalfam_lmac_node_fd(int node) { return node >= 0 && node < RF_NODE_COUNT ? g_fd[node].load() : -1; }
int dalfam_lmac_main_fd() { return g_fd[RF_NODE_MAIN].load(); }

int dalfam_lmac_reset() { return control(__func__, VANTRX_IOC_RESET_RF); }
int dalfam_lmac_stop_transmit_and_wait_clear() { return control(__func__, VANTRX_IOC_TX_STOP_WAIT_CLEAR); }
int dalfam_lmac_stop_transmit() { return control(__func__, VANTRX_IOC_TX_STOP); }
int dalfam_lmac_resume_transmit() { return control(__func__, VANTRX_IOC_TX_RESUME); }
int dalfam_lmac_wait_spi_master_beacon_interrupted() {
  rf_log(__func__, "\n");
  return control(__func__, VANTRX_IOC_WAIT_BEACON);
}

int dalfam_lmac_get_spi_ack_list(uint32_t history[2], int header_type) {
  unsigned long code;
  int node;
  switch (header_type) {
    case RF_HDR_MGMT: code = VANTRX_IOC_ACK_MGMT, node = RF_NODE_MAIN; break;
    case RF_HDR_VIDEO: code = VANTRX_IOC_ACK_VIDEO, node = RF_NODE_VIDEO; break;
    case RF_HDR_AUDIO: code = VANTRX_IOC_ACK_AUDIO, node = RF_NODE_AUDIO; break;
    case RF_HDR_SMSG: code = VANTRX_IOC_ACK_SMSG, node = RF_NODE_SMSG; break;
    default: return -1;
  }
  vantrx_ack_list list{};
  if (devnode_ioctl(dalfam_lmac_node_fd(node), code, &list) < 0) {
    rf_syserr(__func__, "ioctl failed", errno);
    return -1;
  }
  if (history != nullptr) {
    uint64_t h = list.ack_history;
    history[0] = static_cast<uint32_t>(h);
    history[1] = static_cast<uint32_t>(h >> 32);
  }
  return static_cast<int>(list.count);
}
