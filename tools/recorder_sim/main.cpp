// The recorder simulator as a program: an RF master on the simulated air and
// the recorder on top of it. It prints what it sees as it happens (the link
// and the camera's log-ins, alarms and reports) and a progress line every
// second (link state, frames and key frames, bit rate, chunk resends, lost
// frames), records the camera's video and audio into a Matroska file and
// keeps an event log.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>

#include "command_groups.h"
#include "progress.h"
#include "recorder.h"
#include "script.h"
#include "sim_options.h"

using namespace camd::recsim;

namespace {

// The handler does nothing but set this flag, the kind of access that is allowed in a signal
// handler; the main loop tests it at each pass.
volatile sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

std::mutex g_out;
// Zero of the printed times, and also the start from which the run's length is counted.
auto g_t0 = std::chrono::steady_clock::now();

// The lock keeps lines whole when several threads print. The time is taken before the lock, so two
// lines printed at once may show their times slightly out of order. The flush makes a line visible
// at once when the output goes to a pipe or file.
void say(const std::string &line) {
  double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_t0).count();
  std::lock_guard lk(g_out);
  std::printf("%9.3f %s\n", t, line.c_str());
  std::fflush(stdout);
}

void summary(RfMaster &m, Recorder &r, const SimOptions &o) {
  for (uint32_t id : o.stations) {
    auto s = m.station(id);
    if (!s) continue;
    char line[200];
    std::snprintf(line, sizeof(line), "station %#x: %s, polls %llu (acknowledged %llu), touches %llu, data %llu", id,
                  s->linked ? "link up" : "no link", static_cast<unsigned long long>(s->polls),
                  static_cast<unsigned long long>(s->polls_acked), static_cast<unsigned long long>(s->touches),
                  static_cast<unsigned long long>(s->data_packets));
    say(line);
  }
  // Each call takes one entry out, so the loop empties the master's list and prints each entry as
  // hex: bytes 0x0a 0xff become "0aff".
  while (auto d = m.take_pairing_data()) {
    std::string hex;
    char b[4];
    for (uint8_t v : *d) {
      std::snprintf(b, sizeof(b), "%02x", v);
      hex += b;
    }
    say("pairing user data from the camera: " + hex);
  }
  RecorderStats s = r.stats();
  char line[240];
  std::snprintf(line, sizeof line, "recorder: %llu log-ins, video %llu frames (%llu key, %llu lost), audio %llu frames",
                static_cast<unsigned long long>(s.logins), static_cast<unsigned long long>(s.media.video_frames),
                static_cast<unsigned long long>(s.media.key_frames),
                static_cast<unsigned long long>(s.media.lost_frames),
                static_cast<unsigned long long>(s.media.audio_frames));
  say(line);
  if (!o.recording.empty())
    say("recording: " + o.recording + " (" + std::to_string(s.media.recorded_video) + " video and " +
        std::to_string(s.media.recorded_audio) + " audio frames)");
}

}  // namespace

int main(int argc, char **argv) {
  SimOptions o;
  if (auto err = parse_sim_options(argc, argv, &o)) {
    std::fprintf(stderr, "recorder_sim: %s\n%s", err->c_str(), kSimUsage);
    return 2;
  }
  // sa_flags stays 0, and poll is never restarted after a signal, so SIGINT or SIGTERM ends the
  // wait in the main loop early.
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  RfMaster m(o.master, o.port);
  m.connect(o.peer_port);
  for (uint32_t id : o.stations) m.add_station(id);
  RecorderSettings rs;
  rs.camera = o.camera;
  rs.recording = o.recording;
  rs.event_log = o.event_log;
  rs.frame_index = o.frame_index;
  rs.heartbeat_ms = o.heartbeat_ms;
  rs.login_result = o.login_result;
  Recorder r(m, rs);
  r.set_say(say);
  // Data events are left out of the printout; events of the other kinds are printed as they come.
  r.set_master_events([](const MasterEvent &e) {
    if (e.kind != MasterEventKind::kData) say(describe(e));
  });
  char head[160];
  std::snprintf(head, sizeof(head), "recorder_sim: master %#x on port %u, camera port %u", o.master.id, m.port(),
                o.peer_port);
  say(head);
  if (!o.recording.empty()) say("recording into " + o.recording);
  if (o.pair_group >= 0) m.start_pairing(static_cast<uint8_t>(o.pair_group), o.pair_data);
  // Declared after m and r and therefore destroyed before them, which the handlers that keep hold
  // of the master or the recorder need.
  Console console({m, r, say});
  register_all_commands(console);
  Script script;
  // A script that cannot be used ends the program here, before the recorder and the master are
  // started.
  if (!o.script.empty()) {
    if (auto err = script.load(o.script)) {
      std::fprintf(stderr, "recorder_sim: script %s\n", err->c_str());
      return 2;
    }
  }
  // set_lines replaces lines loaded before. Both lines pass its check, so the result can be
  // dropped. "wait login" gives up after 60 s, and the upgrade command is then run even without a
  // log-in.
  if (!o.upgrade.empty()) (void)script.set_lines({"wait login", "upgrade " + o.upgrade});
  r.start();
  m.start();

  auto end = g_t0 + std::chrono::duration<double>(o.seconds);
  auto next_progress = std::chrono::steady_clock::now() + std::chrono::milliseconds(o.progress_ms);
  RecorderStats before = r.stats();
  auto before_t = std::chrono::steady_clock::now();
  bool input = true;
  std::string pending;
  while (g_stop == 0 && (o.seconds == 0 || std::chrono::steady_clock::now() < end)) {
    auto now = std::chrono::steady_clock::now();
    if (o.progress_ms > 0 && now >= next_progress) {
      // The rates are worked out over the time that really passed since the last line, for example
      // 1.08 s when a pass comes late on a 1000 ms setting. The next line is due a full interval
      // from now, so late ones are not made up for.
      RecorderStats s = r.stats();
      say(progress_line(s, before, std::chrono::duration<double>(now - before_t).count()));
      before = s;
      before_t = now;
      next_progress = now + std::chrono::milliseconds(o.progress_ms);
    }
    bool go_on = true;
    // Console lines run one after another in the same pass until a pacing line holds the script
    // back. The log-in state is read anew for each line, while now stays that of the pass.
    while (go_on && !script.done()) {
      auto line = script.next(now, r.stats().logged_in);
      if (!line) break;
      say("> " + *line);
      go_on = console.run(*line) != LineResult::kQuit;
    }
    if (!go_on) break;
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    // The 100 ms timeout is also the pace of the loop: progress lines, script waits and the end of
    // the run are looked at about that often. Once input has ended the sleep takes over, as a
    // closed stdin counts as readable and poll would return at once, again and again.
    if (!input || poll(&p, 1, 100) <= 0) {
      if (!input) usleep(100000);
      continue;
    }
    char buf[256];
    ssize_t n = read(STDIN_FILENO, buf, sizeof(buf));
    if (n <= 0) {
      input = false;  // no more commands; run on
      continue;
    }
    pending.append(buf, static_cast<size_t>(n));
    size_t nl;
    // A read may end in the middle of a line: from "stop 1\nsto" the first command is run and
    // "sto" waits in pending for the rest.
    while (go_on && (nl = pending.find('\n')) != std::string::npos) {
      go_on = console.run(pending.substr(0, nl)) != LineResult::kQuit;
      pending.erase(0, nl + 1);
    }
    if (!go_on) break;
  }
  m.stop();
  r.stop();
  // Comes after both stops, so that the counts are those of the whole run.
  summary(m, r, o);
  return 0;
}
