#pragma once
// Ping statistics: ICMP echo requests to one host from a raw socket, one a
// second on the "ping_loop" thread, with loss and round-trip figures.
#include "network_cmd.h"

// Measures st->count echo requests (1..1000) to st->host (an IPv4 text or a
// host name) and writes loss, min, max, avg and mdev into st. Blocks for the
// length of the measurement; a second caller waits for the first. A request
// whose reply does not come within a second counts as lost, and the next one
// is sent. 0, or -1 (a count out of range, no raw socket, a name that does
// not resolve, no thread, ten receive time-outs in a row, or no reply at all).
int network_ping_rate_get(network_ping_stat *st);

// The Internet checksum (RFC 1071) of len bytes.
uint16_t network_ping_checksum(const void *data, int len);
