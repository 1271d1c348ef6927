#pragma once
// The network parameter store: network_param in "/mnt/config/json/network.json"
// (with its copy network.json.bck and the factory file network.json.default),
// its built-in defaults and its load chain.
#include "kinfo.h"
#include "network_param_types.h"

inline constexpr const char *NETWORK_PARAM_DIR = "/mnt/config/json/";
inline constexpr const char *NETWORK_PARAM_FILE = "/mnt/config/json/network.json";
inline constexpr const char *NETWORK_PARAM_FILE_BCK = "/mnt/config/json/network.json.bck";
inline constexpr const char *NETWORK_PARAM_FILE_DEFAULT = "/mnt/config/json/network.json.default";
// At most this much of a parameter file is read.
inline constexpr int NETWORK_PARAM_FILE_MAX = 10240;

// Loads p through the load chain (main file, backup, factory file, built-in
// defaults) and saves it, so network.json and its backup exist afterwards.
// -1 for NULL, else 0.
int network_param_init(network_param *p);

// Writes p as JSON to network.json and network.json.bck. -1 when the folder is
// missing and cannot be made (logged "mkdir %s error"), else 0.
int network_param_save(const network_param *p);

// The built-in defaults, in memory only.
void network_param_default_fill(network_param *p);
// The built-in defaults, then a save.
int network_param_all_default(network_param *p);

// The key table of network_param, in the file's key order.
extern const kinfo network_param_kinfo[];
