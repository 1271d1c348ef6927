// Loading, saving and removing app.json.
#include "main_param.h"

int main_param_init(main_param *p) {
  if (p == nullptr) return -1;
  main_param_all_default(p);
  return 0;
}

int main_param_save(const main_param *p) { return p == nullptr ? -1 : 0; }

int main_param_remove() { return 0; }
