/*
 * Plays an LTE modem's AT port over a pseudo-terminal: a thread polls the master side, cuts the
 * input into commands at carriage returns and writes back replies built from the scene file, read
 * afresh for each accepted command. The constructor plugs the port in; unplugging joins the thread
 * before the descriptors close, so plug and unplug are calls for one controlling thread. Echo,
 * power and scene state are touched by the serving thread alone, while what callers read meanwhile
 * is atomic or under the mutex.
 */
#include "modem_model.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char **environ;

namespace camd::host {

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, which powered() takes as off and scene()
// as a scene of defaults.
std::string read_file(const std::string &path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool listed(const std::vector<std::string> &list, const std::string &command) {
  for (const std::string &c : list)
    if (c == command) return true;
  return false;
}

// Blocks until the program ends; gives its exit code, or -1 when it could not be started or a
// signal ended it.
int run(const std::vector<std::string> &argv) {
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ModemModel::ModemModel(std::string root, Options options) : root_(std::move(root)), options_(std::move(options)) {
  fs::create_directories(root_ + "/var/lib/modem");
  fs::create_directories(root_ + "/dev");
  plug();
}

ModemModel::~ModemModel() {
  unplug();
  if (data_up_) data_link(false, false);
}

void ModemModel::write_scene(const std::string &text) const {
  const std::string path = root_ + kScenePath;
  {
    // The inner scope closes the side file before the rename, so the serving thread reads either
    // the old scene or the whole new one.
    std::ofstream out(path + ".new");
    out << text;
  }
  std::rename((path + ".new").c_str(), path.c_str());
}

bool ModemModel::open_port() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return false;
  // A failure here leaves master_ open; plug() then calls close_port() to release it.
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
  // Never blocks on a full queue: nobody may be reading the port.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  const char *name = ptsname(master_);
  if (name == nullptr) return false;
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  const std::string link = root_ + kTtyPath;
  std::error_code ec;
  // Creating a symlink fails on an existing name, so a link left from before has to go first.
  fs::remove(link, ec);
  fs::create_symlink(name, link, ec);
  return !ec;
}

void ModemModel::close_port() {
  std::error_code ec;
  fs::remove(root_ + kTtyPath, ec);
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
  slave_ = master_ = -1;
}

void ModemModel::plug() {
  if (thread_.joinable()) return;
  if (!open_port()) {
    close_port();
    return;
  }
  // Cleared before the thread starts, as serve() ends once it sees the flag set.
  stop_ = false;
  thread_ = std::thread([this] { serve(); });
}

void ModemModel::unplug() {
  stop_ = true;
  // The thread uses master_ until it ends, so the descriptors close only after the join. That can
  // take as long as a scripted delay or a running LAN script.
  if (thread_.joinable()) thread_.join();
  close_port();
}

std::vector<std::string> ModemModel::commands() const {
  std::lock_guard<std::mutex> lock(mu_);
  return commands_;
}

int ModemModel::count(const std::string &command) const {
  std::lock_guard<std::mutex> lock(mu_);
  int n = 0;
  for (const std::string &c : commands_) n += c == command ? 1 : 0;
  return n;
}

bool ModemModel::powered() {
  if (options_.power_gpio < 0) return true;
  const std::string value =
      read_file(root_ + "/sys/class/gpio/gpio" + std::to_string(options_.power_gpio) + "/value");
  const bool on = !value.empty() && value[0] == '1';
  // Acts on the change from off to on only. was_powered_ starts true, so a line already on at the
  // start resets nothing.
  if (on && !was_powered_) {
    // Switched on again: a fresh modem.
    echo_ = true;
    if (data_up_) data_link(false, false);
  }
  was_powered_ = on;
  return on;
}

ModemScene ModemModel::scene() {
  const std::string text = read_file(root_ + kScenePath);
  ModemScene s = ModemScene::parse(text);
  // The count is armed when the text changes, not at each read: with "lose_registration 2" two
  // registration reads answer 2 and the third 1, and a later edit of the file, whatever it
  // changes, arms it again.
  if (text != scene_text_) {
    scene_text_ = text;
    unregistered_left_ = s.lose_registration;
  }
  return s;
}

void ModemModel::send(const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      // The pseudo-terminal's queue is full: the reader is not taking it.
      if (n < 0 && errno == EAGAIN) {
        // Without this check a port nobody reads would hold the thread here and unplug() would
        // never finish its join.
        if (stop_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      return;
    }
    done += static_cast<size_t>(n);
  }
  replies_++;
}

void ModemModel::data_link(bool up, bool dns) {
  data_up_ = up;
  if (options_.lan_id.empty()) return;
  if (up) {
    run({options_.lan_script, "lte-dial", options_.lan_id, root_, dns ? "dns" : "nodns"});
  } else {
    run({options_.lan_script, "lte-hangup", options_.lan_id, root_});
  }
}

std::string ModemModel::answer(const std::string &command, const ModemScene &s) {
  static const std::string kOk = "\r\nOK\r\n";
  static const std::string kError = "\r\nERROR\r\n";
  static const std::string kNoSim = "\r\n+CME ERROR: 10\r\n";
  // Taken before ATE0 or ATE1 changes the flag, so ATE0 itself is still echoed when echo was on.
  const std::string echo = echo_ ? command + "\r" : "";
  auto with = [&](const std::string &body) { return echo + "\r\n" + body + "\r\n" + kOk; };
  const bool lte = s.network == "lte";
  const bool service = s.sim && s.registered && s.network != "none";

  // Scripted faults come before the command's own work: with "error ATE0" the echo stays on. A
  // command listed under several faults gets the first in this order.
  if (listed(s.error, command)) return echo + kError;
  if (listed(s.garble, command)) {
    std::string noise;
    // Gives 11, 48, 85 and so on; none of the 64 bytes is a carriage return or line feed.
    for (int i = 0; i < 64; i++) noise.push_back(static_cast<char>((i * 37 + 11) & 0xff));
    return noise;
  }
  if (listed(s.flood, command)) return std::string(4096, 'Z');

  if (command == "AT") return echo + kOk;
  if (command == "ATE0") {
    echo_ = false;
    return echo + kOk;
  }
  if (command == "ATE1") {
    echo_ = true;
    return echo + kOk;
  }
  if (command == "AT+CGSN") return with(s.imei);
  if (command == "AT+CPIN?") return s.sim ? with("+CPIN: READY") : echo + kNoSim;
  if (command == "AT+QCCID") return s.sim ? with("+QCCID: " + s.iccid) : echo + kNoSim;
  if (command == "AT+CNUM") return s.sim ? with("+CNUM: \"\",\"" + s.cnum + "\",145") : echo + kNoSim;
  if (command == "AT+COPS?") return with(service ? "+COPS: 0,0,\"" + s.operator_name + "\"," + (lte ? "7" : "2") : "+COPS: 0");
  if (command == "AT+CSQ") return with("+CSQ: " + std::to_string(s.sim ? s.csq : 99) + ",99");
  if (command == "AT+QCSQ") {
    if (!service || !lte) return with("+QCSQ: \"NOSERVICE\"");
    return with("+QCSQ: \"LTE\"," + std::to_string(s.rssi) + "," + std::to_string(s.rsrp) + "," +
                std::to_string(s.sinr) + "," + std::to_string(s.rsrq));
  }
  if (command == "AT+QNWINFO") {
    if (!service) return with("+QNWINFO: No Service");
    return with(lte ? "+QNWINFO: \"FDD LTE\",\"46011\",\"LTE BAND 3\",1825"
                    : "+QNWINFO: \"WCDMA\",\"46001\",\"WCDMA 2100\",10713");
  }
  if (command == "AT+CGREG?" || command == "AT+CREG?") {
    const std::string head = command == "AT+CGREG?" ? "+CGREG: 0," : "+CREG: 0,";
    bool registered = service;
    // Both registration commands draw on the same count, and a read without service leaves it
    // untouched.
    if (registered && unregistered_left_ > 0) {
      unregistered_left_--;
      registered = false;
    }
    return with(head + (registered ? "1" : s.sim ? "2" : "0"));
  }
  if (command == "AT+QCELL?")
    return with("+QCELL: \"servingcell\",\"LTE\",\"FDD\",460,11," + s.cell + ",394,1825,3,5,5,-92,-9,-65,16");
  if (command.rfind("AT+QICSGP=1,1,", 0) == 0) return s.sim ? echo + kOk : echo + kNoSim;
  if (command == "AT+QNETDEVCTL=1,1,1") {
    if (!service) return echo + kError;
    // Returns after the script has ended, so the OK follows its run.
    data_link(true, s.dns);
    return echo + kOk;
  }
  if (command == "AT+QNETDEVCTL=0,1,1") {
    if (data_up_) data_link(false, false);
    return echo + kOk;
  }
  return echo + kError;
}

void ModemModel::serve() {
  std::string pending;
  while (!stop_) {
    pollfd p{master_, POLLIN, 0};
    // The 100 ms limit lets an idle loop notice stop_ and a power change.
    const int ready = poll(&p, 1, 100);
    powered();  // notices a switch-off between commands
    if (ready <= 0) continue;
    char buf[512];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    pending.append(buf, static_cast<size_t>(n));
    for (size_t cr = pending.find('\r'); cr != std::string::npos; cr = pending.find('\r')) {
      std::string command = pending.substr(0, cr);
      // What follows the last carriage return stays for the next read. After "AT\r\nATE0\r" the
      // second piece is "\nATE0", whose line feed is stripped below.
      pending.erase(0, cr + 1);
      while (!command.empty() && (command.front() == '\n' || command.front() == ' ')) command.erase(0, 1);
      if (command.empty() || !powered()) continue;
      {
        // Recorded before the silent check, so commands() also shows commands that got no answer.
        std::lock_guard<std::mutex> lock(mu_);
        commands_.push_back(command);
      }
      const ModemScene s = scene();
      if (s.silent) continue;
      const int delay = s.delay_ms(command);
      if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      if (stop_) return;
      send(answer(command, s));
    }
    // Bounds the buffer when input comes without a carriage return.
    if (pending.size() > 4096) pending.clear();
  }
}

}  // namespace camd::host
