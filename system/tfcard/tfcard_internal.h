#pragma once
// State of the TF card service shared by its source files. The event thread
// and the bus callers (format, self check, size) update the words without a
// lock; each word is atomic.
#include <atomic>
#include <string>

#include "stop_thread.h"

struct TfcardState {
  const char *path = nullptr;          // the mount point (tfcard.tfcard_path, read live)
  std::atomic<int> present{0};         // a card device was seen
  std::atomic<int> mounted{0};         // mounted read-write at the mount point
  std::atomic<int> remount_count{0};   // read-only remounts since the last card event or format
  std::atomic<bool> fs_checked{false}; // the card's file system was looked at (once per card)
  camd::StopThread thread;
};

TfcardState &tfcard_state();

// The mount point as it stands now ("" before init).
std::string tfcard_path();

// 0 when a card device is mounted read-write at path; a card mounted
// read-only is remounted (counted) and gives -1; -1 when none is mounted there.
int Mtdblock_CheckMount(const char *path);
// Presence and mount now: 0 no card, 1 present, 2 mounted read-write.
int check_card_mount_realtime();
// Logs once per card (until it is removed or formatted) when its partition
// holds no FAT file system.
void tfcard_fs_hint();

// Body of the "card_status_loop" thread.
void card_status_loop(TfcardState &s);
