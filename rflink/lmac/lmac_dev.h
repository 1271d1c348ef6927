#pragma once
// The library's only contact with the vantrx driver's device nodes: opening and
// closing the four nodes, the control ioctls and the ack-list read.
#include <cstdint>

// Device nodes, in the order of the descriptor table.
enum RfNode : int { RF_NODE_MAIN = 0, RF_NODE_VIDEO = 1, RF_NODE_AUDIO = 2, RF_NODE_SMSG = 3, RF_NODE_COUNT = 4 };

// Header types: the library names a channel by the header type its packets carry.
enum RfHeaderType : int {
  RF_HDR_BEACON = 0,  // beacons and pairing packets (main node)
  RF_HDR_MGMT = 5,    // management packets (main node)
  RF_HDR_VIDEO = 9,
  RF_HDR_AUDIO = 11,
  RF_HDR_SMSG = 13,
};

// A channel: its header type, its device node and its packet ioctl codes
// (ack 0: the channel has no ack list).
struct RfChannel {
  int header_type;
  int node;
  unsigned long tx_code;
  unsigned long rx_code;
  unsigned long ack_code;
};
// The channel of a header type (0, 5, 9, 11, 13), or null.
const RfChannel *rf_channel(int header_type);
// The node that serves a transmit or receive code, or -1.
int rf_node_of_code(unsigned long code);

// Opens every node that is not open yet (O_RDWR | O_SYNC), logging
// "fd[i] = n" for each. Returns the main node's descriptor, or -1 at the first
// node that cannot be opened (the nodes opened so far stay open).
int dalfam_lmac_open_spi();
// Closes every open node.
void dalfam_lmac_close_spi();
// Descriptor of a node (-1 while closed).
int dalfam_lmac_node_fd(int node);
// The main node's descriptor, for select() on management receives.
int dalfam_lmac_main_fd();

// Control ioctls on the main node: 0, or -1 after the standard-error report.
int dalfam_lmac_reset();
int dalfam_lmac_stop_transmit_and_wait_clear();
int dalfam_lmac_stop_transmit();
int dalfam_lmac_resume_transmit();
int dalfam_lmac_wait_spi_master_beacon_interrupted();

// Reads and clears a channel's ack record: header type 5, 9, 11 or 13. Returns
// the count of transmits completed since the last read and copies the 64-bit
// history (bit 0 = newest transmit, 1 = acknowledged) low word first; -1 for
// another header type or a failing ioctl, with history untouched.
int dalfam_lmac_get_spi_ack_list(uint32_t history[2], int header_type);
