// Placeholder of the person-detection runner: it starts and stops without
// detecting.
#include "person_handle.h"

int person_handle_init(personDet_info *info) { return info != nullptr ? 0 : -1; }
int person_handle_uninit() { return 0; }
int person_handle_start() { return 0; }
int person_handle_stop() { return 0; }
int person_handle_set_param() { return 0; }
int person_handle_tracker_register(camera_person_tracker_cb) { return 0; }
