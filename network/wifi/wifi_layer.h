#pragma once
// What the Wi-Fi layer's files share: its parameters as the threads read
// them, its link state and the changed flag (a request to re-apply the
// current mode).
#include "wifi_handle.h"

// A copy of the parameters (without reading the live addresses).
wifi_all_param wifi_layer_params();
void wifi_layer_state_set(int state);
bool wifi_layer_enabled();
void wifi_layer_changed_set();
bool wifi_layer_changed();
void wifi_layer_changed_clear();
// Clears the parameters and flags: state 1, interface "wlan0".
void wifi_layer_reset();
