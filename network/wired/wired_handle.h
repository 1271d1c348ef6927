#pragma once
// The wired layer: drives the Ethernet interface. It gives the interface its
// MAC address from the flash environment (or a random one that it stores
// there), watches the link once a second on the "wired" thread, starts the
// DHCP client when the link comes up, restarts it when nothing is received
// for 30 s, clears the interface when the link goes down, and reports the
// link state that the uplink selection reads.
#include <cstdint>
#include <cstdio>

#include "network_cmd.h"

struct wired_all_param {
  int32_t state;
  char ip[32];  // live address texts
  char mac[32];
  char mask[32];
};

// Zeroes the layer, names the interface "eth0", sets the MAC up and brings the
// interface up. 0.
int wired_handle_init();
// Starts the "wired" thread. 0, or -1 ("pthread_create wired_main_loop error").
int wired_handle_start();
// Ends the thread (stop flag, join). 0.
int wired_handle_stop();
// Nothing. 0.
int wired_handle_uninit();

// Stores the enable flag; 0 also takes the interface down. 0.
int wired_param_enable_set(int enable);
// The link state (1, 2 or 3).
int wired_param_state_get();
// The same into *state. -1 for NULL, else 0.
int wire_param_connect_state_get(int *state);
// The state and the live ip, mac and mask texts. -1 for NULL, else 0.
int wired_param_all_get(wired_all_param *out);
// The interface name (empty or NULL: "eth0"). 0.
int wired_param_dev_name_set(const char *name);

// "ifconfig <name> up" / "ifconfig <name> down" on the configured interface.
int wired_enable();
int wired_disable();

// --- Pieces of the layer, each in a file of its own ---

// MAC set-up at init from the flash-environment key "mac".
void wired_mac_setup();
// A random MAC of twelve decimal digits in six pairs joined by ':', the first
// octet ending in 0, into out (at least 18 bytes).
void wired_rand_mac(char *out, int size);

// DHCP client start on "eth0" (udhcpc or dhcpcd by net_tools).
void wired_start();
// Clears the address of "eth0" and ends its DHCP client.
void wired_cleanup();
// Whether the interface holds a real address: 1 yes, 0 no, -1 when the query
// cannot run ("Fail to popen"), which the callers count as no address.
int wire_state_get(const char *name);

// The low 32 bits of the interface's received byte count from
// "/proc/net/dev", or -1 when the file cannot be opened or holds no usable line
// for the interface.
int64_t wired_rx_bytes_get(const char *name);
// The same over an open copy of the file.
int64_t wired_rx_bytes_parse(FILE *f, const char *name);
