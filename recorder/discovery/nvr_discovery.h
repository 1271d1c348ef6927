#pragma once
// Recorder discovery: a UDP service on port 10001 that answers a recorder's
// (or a tool's) request on the LAN with the camera's Wi-Fi address, to the
// requester and as a broadcast. Started with the recorder link module.
#include <cstdint>

#include "discovery_msg.h"

// Opens the service socket and starts "nvr_disconvery". 0, or -1 when the
// port cannot be bound (logged; the recorder link runs on without discovery).
int NVR_Disconvery_Start();
// Ends the service thread and closes its socket (nothing when it does not
// run). The camera never stops the service; its tests do.
void NVR_Disconvery_Stop();
// Builds the reply and sends it to ip_text:port and to 255.255.255.255:port.
void NVR_Disconvery_GetInfo(const char *ip_text, uint16_t port);
