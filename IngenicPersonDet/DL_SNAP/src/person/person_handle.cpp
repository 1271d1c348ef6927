// The camera module's side of the person-detection runner.
#include "person_handle.h"

#include "ingenic_person.h"
#include "utils_log.h"

namespace {
// The one handle that all calls here share; its thread id tells the runner whether a detector is
// already started.
person_handle s_camera_handle{};
}

int person_handle_init(personDet_info *info) {
  // Clears the recorded thread id too, so a running detector has to be stopped before this is
  // called again.
  s_camera_handle = {0, 0, info};
  if (info == nullptr) {
    LOG_E("person_handle_init faild");
    return -1;
  }
  ingenic_person_init(info);
  // Registered before any start, so the first pass can already raise alarms.
  Ingenic_People_DetectCall_Set(people_detect_back);
  Ingenic_People_DetectCall_Invasion_Set(people_detect_invasion_back);
  LOG_I("person_handle_init success");
  return 0;
}

int person_handle_start() {
  const int ret = ingenic_person_start(&s_camera_handle);
  if (ret < 0) {
    LOG_E("ingenic_person_start Error, ERRCODE: %d", ret);
    return -1;
  }
  return 0;
}

int person_handle_stop() {
  const int ret = ingenic_person_stop(&s_camera_handle);
  if (ret < 0) {
    LOG_E("ingenic_person_stop Error, ERRCODE: %d", ret);
    return -1;
  }
  return 0;
}

int person_handle_uninit() {
  // Does nothing more than log when no thread is recorded, so uninit may follow a stop.
  person_handle_stop();
  ingenic_person_uninit();
  return 0;
}

int person_handle_set_param() { return ingenic_person_set_param(); }

int person_handle_tracker_register(camera_person_tracker_cb callback) {
  // Null is ignored here and the registered tracker stays, whereas the runner's own call would
  // clear it.
  if (callback != nullptr) ingenic_person_tracker_register(callback);
  return 0;
}
