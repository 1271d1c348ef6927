#pragma once
// State shared by the main system's operations and its three threads.
#include <atomic>

#include "module_entries.h"
#include "stop_thread.h"

namespace camd::main_system {

struct State {
  main_led_param *led = nullptr;  // the LED part of the process's main_param
  std::atomic<main_btn_callback> callback{nullptr};
  std::atomic<bool> pressed{false};
  StopThread btn_thread;     // "btn_check_loop"
  StopThread led_thread;     // "led_switch_loop"
  StopThread reboot_thread;  // "auto_reboot_loop"
};

State &state();

// Sends event to the registered callback, when there is one.
void send_btn_event(int event);

// Thread bodies; each runs until its thread's stop is asked for.
void btn_check_loop(StopThread &self);
void led_switch_loop(StopThread &self);
void auto_reboot_loop(StopThread &self);

}  // namespace camd::main_system
