// The modem link: power-up and power-down through the board's GPIO lines, the
// reader thread on the modem's serial port, and one command with its reply.
#include <fcntl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

#include "device_root.h"
#include "lte_module.h"
#include "sdk_gpio.h"
#include "stop_thread.h"
#include "utils_log.h"

Net4GParam g_4g_param;

namespace {

using namespace std::chrono_literals;

camd::StopThread s_reader;

constexpr int kBootWaitS = 20;
// Reads that fail in a row before the port counts as gone and is opened anew.
constexpr int kReadErrorsToReopen = 10;
// Polls (200 ms each) without a new delivery that end a reply lacking its
// final result line.
constexpr int kQuietPolls = 5;

void reset_record() {
  Net4GParam &p = g_4g_param;
  p.stop = 0;
  p.tty = -1;
  p.select_ready = 0;
  std::lock_guard<std::mutex> lock(p.mutex);
  std::memset(p.rcv, 0, sizeof p.rcv);
  p.rcv_len = 0;
  p.data_ready = 0;
  p.epoch = 0;
  p.echo = 1;
  p.reply_owed = -1;
  p.operator_code = 0;
  p.net_type = 0;
}

int gpio_step(int type, int value) {
  sdk_gpio_state st{type, value};
  const int ret = SDK_Cmd_Impl(SDK_CMD_CAMERA_GPIO_STATE_SET, &st);
  if (ret < 0) {
    LOG_E("SDK_Cmd_Impl: SDK_CMD_CAMERA_GPIO_STATE_SET Error, ERRCODE: %d", ret);
    return -1;
  }
  return 0;
}

bool stopping() { return g_4g_param.stop != 0 || s_reader.stopping(); }

// Opens and configures the port, trying again until it works or the stop.
bool open_port() {
  const std::string path = camd::root_path(LTE_TTY_PATH);
  while (!stopping()) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      LOG_W("Can't open %s!", LTE_TTY_PATH);
      s_reader.sleep_ms(1000);
      continue;
    }
    if (set_opt(fd, 115200, 8, 'N', 1) != 0) {
      s_reader.sleep_ms(5000);
      close(fd);
      continue;
    }
    LOG_W("Init 4G module %s success!", LTE_TTY_PATH);
    g_4g_param.tty = fd;
    g_4g_param.select_ready = 1;
    return true;
  }
  return false;
}

void close_port() {
  if (g_4g_param.select_ready != 1) return;
  g_4g_param.select_ready = 0;
  const int fd = g_4g_param.tty.exchange(-1);
  if (fd >= 0) close(fd);
}

// One read of what the modem sent, added to the delivery not yet taken (cut
// at LTE_REPLY_MAX bytes). Bytes read across a drop of pending input are
// dropped with it. false when the read failed.
bool read_delivery(int fd) {
  unsigned epoch = 0;
  {
    std::lock_guard<std::mutex> lock(g_4g_param.mutex);
    epoch = g_4g_param.epoch;
  }
  char buf[LTE_REPLY_MAX];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n <= 0) {
    LOG_E("Net4GModuleUSBSelect read data error!");
    return false;
  }
  Net4GParam &p = g_4g_param;
  std::lock_guard<std::mutex> lock(p.mutex);
  if (p.epoch != epoch) return true;
  const size_t room = LTE_REPLY_MAX - static_cast<size_t>(p.rcv_len);
  const size_t take = static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
  std::memcpy(p.rcv + p.rcv_len, buf, take);
  p.rcv_len += static_cast<int>(take);
  p.rcv[p.rcv_len] = '\0';
  p.data_ready = 1;
  return true;
}

// Takes the port's input until the stop, or until reads keep failing (the
// modem has gone).
void read_port(int fd) {
  int errors = 0;
  while (!stopping()) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval tv{0, 100 * 1000};
    const int ready = select(fd + 1, &set, nullptr, nullptr, &tv);
    if (ready == 0) {
      s_reader.sleep_ms(100);
      continue;
    }
    if (ready < 0) {
      LOG_E("select error, %s", std::strerror(errno));
      s_reader.sleep_ms(100);
      continue;
    }
    s_reader.sleep_ms(100);
    if (read_delivery(fd)) {
      errors = 0;
    } else if (++errors >= kReadErrorsToReopen) {
      return;
    }
  }
}

void Net4GModuleUSBSelect() {
  for (int i = 0; i < kBootWaitS; i++)
    if (stopping() || !s_reader.sleep_ms(1000)) break;
  while (!stopping()) {
    if (!open_port()) break;
    read_port(g_4g_param.tty);
    close_port();
  }
  close_port();
}

int reply_timeout_s(std::string_view cmd) {
  if (cmd == "AT+CPIN?\r") return 20;
  if (cmd == "AT+CGREG?\r") return 90;
  if (cmd == "AT+QNETDEVCTL=1,1,1\r" || cmd == "AT+QNETDEVCTL=0,1,1\r") return 150;
  return 5;
}

// Drops input the modem sent before this command: unread bytes in the port
// and the delivery not yet taken.
void drop_pending(int fd) {
  tcflush(fd, TCIFLUSH);
  Net4GParam &p = g_4g_param;
  std::lock_guard<std::mutex> lock(p.mutex);
  p.epoch++;
  p.rcv_len = 0;
  p.rcv[0] = '\0';
  p.data_ready = 0;
}

// Adds a waiting delivery to the reply (LTE_REPLY_SIZE bytes, got used).
// true when there was one.
bool take_delivery(char *reply, size_t &got) {
  Net4GParam &p = g_4g_param;
  std::lock_guard<std::mutex> lock(p.mutex);
  if (p.data_ready == 0) return false;
  const size_t room = LTE_REPLY_MAX - got;
  const size_t take = static_cast<size_t>(p.rcv_len) < room ? static_cast<size_t>(p.rcv_len) : room;
  std::memcpy(reply + got, p.rcv, take);
  got += take;
  reply[got] = '\0';
  p.rcv_len = 0;
  p.rcv[0] = '\0';
  p.data_ready = 0;
  return true;
}

// Waits for the reply that the command before this one left owed, and drops
// it: until its final line, a quiet second after it began, or
// LTE_LATE_REPLY_MS without any of it.
void drop_late_reply(int fd) {
  char late[LTE_REPLY_SIZE] = {};
  size_t got = 0;
  int quiet = 0;
  for (int waited = 0; waited < LTE_LATE_REPLY_MS && g_4g_param.tty == fd; waited += 200) {
    std::this_thread::sleep_for(200ms);
    if (take_delivery(late, got)) {
      quiet = 0;
      if (lte_final_result(late, got) != 0) break;
      // Only the tail matters for the final line; the rest is dropped.
      if (got == LTE_REPLY_MAX) {
        const size_t keep = 16;
        std::memmove(late, late + got - keep, keep);
        got = keep;
        late[got] = '\0';
      }
    } else if (got > 0 && ++quiet >= kQuietPolls) {
      break;
    }
  }
  if (got > 0) LOG_T("---------->late reply dropped, len is %d", static_cast<int>(got));
}

// Where the reply to cmd begins in text: at its echo while the modem echoes
// (npos until the echo came), else at the start.
size_t reply_start(std::string_view text, std::string_view cmd) {
  if (g_4g_param.echo == 0) return 0;
  return text.find(cmd);
}

}  // namespace

int set_opt(int fd, int speed, int bits, char parity, int stop) {
  termios old {};
  if (tcgetattr(fd, &old) != 0) {
    LOG_E("Setupserial 1!");
    return -1;
  }
  termios tio{};
  tio.c_cflag = CLOCAL | CREAD;
  tio.c_cflag |= bits == 7 ? CS7 : CS8;
  switch (parity) {
    case 'O':
    case 'o':
      tio.c_cflag |= PARENB | PARODD;
      tio.c_iflag |= INPCK;
      break;
    case 'E':
    case 'e':
      tio.c_cflag |= PARENB;
      tio.c_iflag |= INPCK;
      break;
    default:
      break;
  }
  speed_t baud = B115200;
  switch (speed) {
    case 9600:
      baud = B9600;
      break;
    case 57600:
      baud = B57600;
      break;
    default:
      break;
  }
  cfsetispeed(&tio, baud);
  cfsetospeed(&tio, baud);
  if (stop == 2) tio.c_cflag |= CSTOPB;
  tio.c_cc[VTIME] = 0;
  tio.c_cc[VMIN] = 0;
  tcflush(fd, TCIFLUSH);
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    LOG_E("com set error!");
    return -1;
  }
  return 0;
}

int Net4GModuleUSBInit() {
  reset_record();
  static constexpr sdk_gpio_state kSteps[] = {{E_SDK_GPIO_LTE_POWER, 1},
                                               {E_SDK_GPIO_LTE_RESET, 0},
                                               {E_SDK_GPIO_LTE_RESET, 1},
                                               {E_SDK_GPIO_LTE_PWRKEY, 1},
                                               {E_SDK_GPIO_LTE_PWRKEY, 0}};
  bool first = true;
  for (const sdk_gpio_state &step : kSteps) {
    if (!first) std::this_thread::sleep_for(1s);
    first = false;
    if (gpio_step(step.type, step.value) != 0) return -1;
  }
  if (!s_reader.start("4GModule_usb_select", Net4GModuleUSBSelect)) {
    LOG_E("!!!!!!!!!!!! can't create thread: (%s)", std::strerror(errno != 0 ? errno : EAGAIN));
    return -1;
  }
  return 0;
}

int Net4GModuleUSBUninit() {
  g_4g_param.stop = 1;
  s_reader.stop();
  std::this_thread::sleep_for(1s);
  reset_record();
  return gpio_step(E_SDK_GPIO_LTE_POWER, 0);
}

int lte_final_result(const char *reply, size_t len) {
  if (reply == nullptr) return 0;
  const std::string_view text(reply, strnlen(reply, len));
  int result = 0;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) break;
    const std::string_view line = text.substr(start, end - start);
    if (line == "OK") {
      result = 1;
    } else if (line == "ERROR" || line == "NO CARRIER" || line.starts_with("+CME ERROR") ||
               line.starts_with("+CMS ERROR")) {
      result = -1;
    }
    start = end + 1;
  }
  return result;
}

int Net4GModuleSendRcvData(int fd, const char *cmd, char *reply, int len) {
  if (cmd == nullptr || reply == nullptr || len <= 0 || fd < 0 || g_4g_param.select_ready != 1) return -1;
  std::memset(reply, 0, LTE_REPLY_SIZE);
  const std::string_view command(cmd, static_cast<size_t>(len));
  LOG_T("----------->data is %s, size is %d", cmd, len);
  if (g_4g_param.reply_owed.exchange(-1) == fd) drop_late_reply(fd);
  drop_pending(fd);
  if (write(fd, cmd, static_cast<size_t>(len)) != len) {
    LOG_E("Net4GSendRcvData send data error!");
    return -1;
  }
  const int polls = 5 * reply_timeout_s(command) + 1;
  size_t got = 0;
  size_t start = std::string_view::npos;
  int quiet = 0;
  int result = 0;
  bool ended_quiet = false;
  for (int i = 0; i < polls; i++) {
    std::this_thread::sleep_for(200ms);
    if (take_delivery(reply, got)) {
      quiet = 0;
      start = reply_start(std::string_view(reply, got), command);
      if (start != std::string_view::npos) result = lte_final_result(reply + start, got - start);
      if (got == LTE_REPLY_MAX || result != 0) break;
    } else if (got > 0 && ++quiet >= kQuietPolls) {
      ended_quiet = true;
      break;
    }
    // The port went away (power-down, a vanished modem): no reply will come.
    if (g_4g_param.tty != fd) break;
  }
  // A reply missing, cut off by the time-out or longer than a reply holds may
  // still be coming: the next command waits for it first.
  if (result == 0 && !ended_quiet) g_4g_param.reply_owed = fd;
  if (got == 0) {
    LOG_E("Net4GSendRcvData receive data time out (5s)!");
    return -1;
  }
  // What came before the command's own echo belongs to no reply of it; a
  // modem that sent no echo after all is taken as it answered.
  if (start != std::string_view::npos && start > 0) {
    got -= start;
    std::memmove(reply, reply + start, got);
    std::memset(reply + got, 0, LTE_REPLY_SIZE - got);
  }
  if (start == std::string_view::npos) result = lte_final_result(reply, got);
  LOG_T("---------->rcv data, len is %d, is %s", static_cast<int>(got), reply);
  if (result < 0) {
    LOG_W("Net4GSendRcvData the modem refused %.*s", static_cast<int>(command.size() - 1), cmd);
    return -1;
  }
  if (result > 0 && command == "ATE0\r") g_4g_param.echo = 0;
  if (result > 0 && command == "ATE1\r") g_4g_param.echo = 1;
  return 0;
}
