#pragma once
// LAN discovery: the factory tool finds cameras by datagrams to UDP port 8628;
// each recognised one is answered by broadcasting a 1088-byte record about the
// camera to UDP port 8629 on its active interface.
#include "facture_param.h"

inline constexpr int FACTURE_DISCOVERY_PORT = 8628;
inline constexpr int FACTURE_DISCOVERY_REPLY_PORT = 8629;

// Fills the reply record once (device, network, clock, the credentials of
// conf) and installs the datagram handler. 1, or 0 when the device record
// cannot be read (then datagrams are ignored).
int facture_DiscoveryInit(const FactureSearchConf *conf);
// Starts the discovery thread (once). 1, or 0 when it cannot be made.
int facture_DiscoveryStart();
// Ends the discovery thread and waits for it, so port 8628 is free. 1.
int facture_DiscoveryStop();
// Nothing. 1.
int facture_DiscoveryExit();
