#pragma once
// Recording stand-ins for the system module's sub-services, linked into the
// module's tests in place of the real ones: each entry point notes its call
// (name and arguments) and answers what the test set.
#include <cstdint>
#include <string>
#include <vector>

#include "btn_handle.h"
#include "cpu_handle.h"
#include "ircut_handle.h"
#include "ptz_handle.h"
#include "system_param_types.h"

struct FakeServices {
  std::vector<std::string> calls;
  // Answers.
  int sync_times = 0;
  int self_check_after = 1;  // the self check reports done at this poll
  int self_check_polls = 0;  // how often the status was asked
  int move_status = 0;
  int move_status_ret = 0;
  int mount_state = 0;
  int format_ret = 0;
  uint64_t total_mb = 0, free_mb = 0;
  int info_ret = -1;
  int color_night = 0;
  SystemIrcutState ircut_state{};
  double cpu = 0;
  SystemMemInfo mem{};
  int upgrade_ret = 0;
  // What the module handed over.
  SystemNtpConf *ntp_conf = nullptr;
  SystemIrcutParam *ircut_param = nullptr;
  SystemPtzParam *ptz_param = nullptr;
  PtzParamSaveCallback ptz_save = nullptr;
  SystemBtnCallback btn_callback = nullptr;
  std::string tfcard_path;
  // When set, each call is also appended to this host file as it happens (for
  // calls made in a child process just before it ends).
  std::string calls_file;

  // The calls whose text starts with prefix, in order.
  std::vector<std::string> calls_of(const std::string &prefix) const;
  bool called(const std::string &call) const;
};

FakeServices &fake();
void fake_reset();
