// facture.json on the shared load chain and save path of the parameter files.
#include "facture_param.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "param_file.h"
#include "factory_text.h"

namespace {

// One set of tables serves cjson_string2object on load and cjson_object2string on save, so a
// member without a row is neither read from facture.json nor written to it. An inner table has to
// stand above the table that refers to it.
const kinfo search_kinfo[] = {
    KINFO_STR(FactureSearchConf, username, "username"),
    KINFO_STR(FactureSearchConf, userpwd, "userpwd"),
    KINFO_END,
};

const kinfo conf_kinfo[] = {
    KINFO_INT(FactureConf, enable, "enable"),
    KINFO_INT(FactureConf, port, "port"),
    KINFO_INT(FactureConf, max_clnt, "max_clnt"),
    KINFO_OBJ(FactureConf, search_conf, "search_conf", search_kinfo),
    KINFO_STR(FactureConf, uid_sscanf_param, "uid_sscanf_param"),
    KINFO_END,
};

const kinfo trans_kinfo[] = {
    KINFO_INT(FactureTrans, vquality, "vquality"),
    KINFO_END,
};

// Saves come from the bus callers' threads (INIT, PARAM_SET).
std::mutex s_save_mutex;

}  // namespace

const kinfo facture_config_kinfo[] = {
    KINFO_OBJ(FactureConfig, conf, "conf", conf_kinfo),
    KINFO_OBJ(FactureConfig, trans, "trans", trans_kinfo),
    KINFO_END,
};

void facture_param_trans_default(FactureTrans *t) { t->vquality = 1; }

void facture_param_search_default(FactureSearchConf *s) {
  factory::text_put(s->username, "admin");
  factory::text_put(s->userpwd, "kovrin584");
}

// With enable at 0 the service stays off until a file or a parameter set turns it on. The pattern
// "%s" makes DecompositionUid take the identity up to its first white space.
void facture_param_conf_default(FactureConf *c) {
  c->enable = 0;
  c->port = FACTURE_PORT_DEFAULT;
  c->max_clnt = 20;
  factory::text_put(c->uid_sscanf_param, "%s");
  facture_param_search_default(&c->search_conf);
}

int facture_param_all_default(FactureConfig *p) {
  if (p == nullptr) return -1;
  facture_param_trans_default(&p->trans);
  facture_param_conf_default(&p->conf);
  return facture_param_save(p);
}

int facture_param_init(FactureConfig *p) {
  if (p == nullptr) return 0;
  camd::param_store store;
  store.log_name = "facture_param_init";
  store.main_path = FACTURE_PARAM_FILE;
  store.backup_path = FACTURE_PARAM_FILE_BCK;
  store.default_path = FACTURE_PARAM_FILE_DEFAULT;
  store.max_bytes = FACTURE_PARAM_FILE_MAX;
  // Fills memory only, unlike facture_param_all_default, because writing the files is left to the
  // store's own save callback. Both callbacks and the parser work directly on the caller's p.
  store.set_defaults = [p] {
    facture_param_trans_default(&p->trans);
    facture_param_conf_default(&p->conf);
  };
  store.parse = [p](const char *text) { return cjson_string2object(facture_config_kinfo, text, p) != nullptr; };
  store.save = [p] { facture_param_save(p); };
  camd::param_file_load(store);
  return 0;
}

int facture_param_save(const FactureConfig *p) {
  if (p == nullptr) return -1;
  // Held over both the conversion and the write, so two saves cannot interleave on the main file
  // and its backup. It does not guard p itself: the caller must keep p unchanged meanwhile.
  std::lock_guard<std::mutex> lock(s_save_mutex);
  char *text = cjson_object2string(facture_config_kinfo, p);
  if (text == nullptr) return 0;
  // The save path makes the folder (mode 0775) and logs what fails.
  int ret = camd::param_file_save(FACTURE_PARAM_FILE, FACTURE_PARAM_FILE_BCK, text);
  // The converter hands over a heap text that this function owns, so it is freed whatever the save
  // returned.
  std::free(text);
  return ret;
}
