#pragma once
// facture.json: the factory-tool service's settings ("/mnt/config/json/facture.json",
// its copy facture.json.bck and the factory file facture.json.default), their
// built-in defaults and their load chain.
#include <cstddef>
#include <cstdint>

#include "kinfo.h"

inline constexpr const char *FACTURE_PARAM_DIR = "/mnt/config/json/";
inline constexpr const char *FACTURE_PARAM_FILE = "/mnt/config/json/facture.json";
inline constexpr const char *FACTURE_PARAM_FILE_BCK = "/mnt/config/json/facture.json.bck";
inline constexpr const char *FACTURE_PARAM_FILE_DEFAULT = "/mnt/config/json/facture.json.default";
// At most this much of the file is read.
inline constexpr int FACTURE_PARAM_FILE_MAX = 10240;
// The built-in "port" (stored only: the command server listens on 5552
// whatever it holds).
inline constexpr int FACTURE_PORT_DEFAULT = 5552;

// Credentials of LAN discovery ("search_conf").
struct FactureSearchConf {
  char username[16];
  char userpwd[16];
};

struct FactureConf {
  int32_t enable;    // 1 runs the service; anything else keeps it off
  int32_t port;      // stored only
  int32_t max_clnt;  // stored only
  FactureSearchConf search_conf;
  char uid_sscanf_param[16];  // pattern that decomposes the device identity
};

struct FactureTrans {
  int32_t vquality;  // stored only
};

struct FactureConfig {
  FactureConf conf;
  FactureTrans trans;
};
static_assert(sizeof(FactureSearchConf) == 32);
static_assert(sizeof(FactureConf) == 60);
static_assert(sizeof(FactureConfig) == 64);
static_assert(offsetof(FactureConfig, conf.search_conf) == 12);
static_assert(offsetof(FactureConfig, conf.uid_sscanf_param) == 44);
static_assert(offsetof(FactureConfig, trans) == 60);

// The key table of FactureConfig, in the file's key order.
extern const kinfo facture_config_kinfo[];

// Loads p through the shared load chain (main file, backup, factory file,
// built-in defaults) and saves it, so facture.json and its backup exist
// afterwards. 0 (also for NULL, which loads nothing).
int facture_param_init(FactureConfig *p);
// Writes p to facture.json and facture.json.bck. -1 when the folder is missing
// and cannot be made (logged "mkdir %s error"), else 0.
int facture_param_save(const FactureConfig *p);
// Every built-in default, then a save.
int facture_param_all_default(FactureConfig *p);

// The defaults of one part, in memory only.
void facture_param_trans_default(FactureTrans *t);
void facture_param_search_default(FactureSearchConf *s);
void facture_param_conf_default(FactureConf *c);
