#pragma once
// The person-detection runner: a thread that snaps frames of a frame-source
// channel, runs the person kit on them, outlines the persons on the main and
// sub OSD, reports persons and intruders and feeds the tracker.
#include <pthread.h>

#include <cstdint>

#include "camera_cmd.h"
#include "camera_param.h"

// The camera module's person handle.
struct person_handle {
  int32_t flag;
  pthread_t m_personDetPid;  // 0: no thread
  personDet_info *info;
};

// Person and intrusion reports: (kind 4 / 3, time, sustain), on the detection
// thread.
typedef void (*person_alarm_cb)(int kind, uint32_t time, int value);

// Takes over the fatal signals that nothing handles yet (see the .cpp), makes
// the module mutex and keeps the settings. 0.
int ingenic_person_init(personDet_info *settings);
int ingenic_person_uninit();
// Starts the kit and the thread (0 at once when a thread is recorded); -1 when
// the kit or the thread does not start.
int ingenic_person_start(person_handle *handle);
// Stops and joins the thread and releases the kit; 0.
int ingenic_person_stop(person_handle *handle);
// Hands the kit the settings as they are now, between two passes. 0.
int ingenic_person_set_param();
// NULL clears. 0.
int ingenic_person_tracker_register(camera_person_tracker_cb callback);
int Ingenic_People_DetectCall_Set(person_alarm_cb callback);
int Ingenic_People_DetectCall_Invasion_Set(person_alarm_cb callback);

// The fatal-signal handler: logs "mprogram termination abnormally! signo %d"
// and ends the process with status 255. Safe in signal context.
void Ingenic_System_HandleSig(int signo);
