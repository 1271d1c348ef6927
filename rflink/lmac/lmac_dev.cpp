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

// Owns the descriptors of the four device nodes and sends the driver's control and ack-list ioctls
// through them. A constant table ties each header type to its node and ioctl codes, and the
// lookups by type or by code search it. Opening and closing are serialized by a mutex, while other
// calls load the atomic descriptor each time, so they need the nodes opened first.
constexpr const char *kNodePath[RF_NODE_COUNT] = {"/dev/vantrx_spi", "/dev/vantrx_spi.video",
                                                  "/dev/vantrx_spi.audio", "/dev/vantrx_spi.smsg"};

// Array order must match RfNode for the paths above; here rows are found by searching. Beacons and
// management packets share the main node and its packet codes, but only management has an ack
// list.
constexpr RfChannel kChannels[] = {
    {RF_HDR_BEACON, RF_NODE_MAIN, VANTRX_IOC_TX_MGMT, VANTRX_IOC_RX_MGMT, 0},
    {RF_HDR_MGMT, RF_NODE_MAIN, VANTRX_IOC_TX_MGMT, VANTRX_IOC_RX_MGMT, VANTRX_IOC_ACK_MGMT},
    {RF_HDR_VIDEO, RF_NODE_VIDEO, VANTRX_IOC_TX_VIDEO, VANTRX_IOC_RX_VIDEO, VANTRX_IOC_ACK_VIDEO},
    {RF_HDR_AUDIO, RF_NODE_AUDIO, VANTRX_IOC_TX_AUDIO, VANTRX_IOC_RX_AUDIO, VANTRX_IOC_ACK_AUDIO},
    {RF_HDR_SMSG, RF_NODE_SMSG, VANTRX_IOC_TX_SMSG, VANTRX_IOC_RX_SMSG, VANTRX_IOC_ACK_SMSG},
};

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

const RfChannel *rf_channel(int header_type) {
  for (const auto &c : kChannels)
    if (c.header_type == header_type) return &c;
  return nullptr;
}

int rf_node_of_code(unsigned long code) {
  // The management codes match the beacon row first, which gives the right answer because both
  // rows name the same node.
  for (const auto &c : kChannels)
    if (c.tx_code == code || c.rx_code == code) return c.node;
  return -1;
}

int dalfam_lmac_open_spi() {
  std::lock_guard lock(g_open_mu);
  for (int i = 0; i < RF_NODE_COUNT; ++i) {
    int fd = g_fd[i].load();
    // Nodes already open are kept, so a call after a partial failure opens only the missing ones.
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
    // The slot becomes -1 before the close, so later loads do not pick up a number the system may
    // hand out again.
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
  const RfChannel *ch = rf_channel(header_type);
  // Rejects unknown types and the beacon channel before any ioctl is made.
  if (ch == nullptr || ch->ack_code == 0) return -1;
  vantrx_ack_list list{};
  if (devnode_ioctl(dalfam_lmac_node_fd(ch->node), ch->ack_code, &list) < 0) {
    rf_syserr(__func__, "ioctl failed", errno);
    return -1;
  }
  if (history != nullptr) {
    uint64_t h = list.ack_history;
    // A history of 0x0000000100000003 gives history[0] = 3 and history[1] = 1, so the newest
    // transmit is bit 0 of history[0]. With a null history only the count is returned.
    history[0] = static_cast<uint32_t>(h);
    history[1] = static_cast<uint32_t>(h >> 32);
  }
  return static_cast<int>(list.count);
}
