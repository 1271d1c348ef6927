#pragma once
// The discovery context shared by the pieces of LAN discovery (internal).
#include <mutex>

#include "discovery_packet.h"
#include "facture_param.h"
#include "system_cmd.h"

struct DiscoveryContext {
  std::mutex mutex;      // the reply and the interface: init vs. the thread
  int sock = -1;         // the thread's socket while it runs
  char ifname[32] = {};  // "eth0" or "ra0": where replies are broadcast
  DiscoveryPacket reply = {};
  FactureSearchConf conf = {};  // credentials that set-information requires
  bool handler_installed = false;
};

DiscoveryContext &discovery_ctx();

// The refreshes of the reply (caller holds the context's mutex).
// Device record: model name and type; with_identity also the uid as stored
// and the software version as the firmware text. dev (may be NULL) receives
// the record, its texts terminated. false when it cannot be read (logged).
bool discovery_fill_device(DiscoveryContext &c, bool with_identity, SystemDeviceInfo *dev);
// Interface, addresses, netmask, gateway, DNS and MAC addresses from the
// network module; both MACs when both_macs, else only the active link's wired
// one on the wired path. false when the network module did not answer.
bool discovery_fill_network(DiscoveryContext &c, bool both_macs, bool log_values);
// The clock fields from the local time.
void discovery_fill_time(DiscoveryPacket &p);
// Broadcasts the reply on the context's interface to UDP 8629.
void discovery_send_reply(DiscoveryContext &c);
