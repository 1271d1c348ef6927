#pragma once
// The link to the LTE modem (EC20 family) on its USB serial port
// "/dev/ttyUSB1": power up and down through the board's GPIO lines, the reader
// thread "4GModule_usb_select" that takes whatever the modem sends, and one
// query or action per AT command, each with its reply time-out and parse rule.
// The LTE state machine is the only sender.
//
// The modem answers one command after the other, so a reply that comes after
// its command has timed out still comes before the next command's. A command
// whose reply was missing or cut short therefore leaves it owed: the next
// command first waits (up to LTE_LATE_REPLY_MS) for that late reply and drops
// it, then drops whatever else is pending, and only then is sent. A reply is
// what follows the command's own echo while the modem echoes ("ATE0" turns
// that off), collected until its final result line ("OK", "ERROR", "+CME
// ERROR: ...", "NO CARRIER") or a quiet second after the last delivery,
// within the command's time-out; so a late reply never answers the next
// command. A reply whose final line is an error fails the command, however
// much came before it. Replies are bounded to LTE_REPLY_MAX bytes whatever
// the modem sends.
#include <atomic>
#include <cstddef>
#include <mutex>

inline constexpr const char *LTE_TTY_PATH = "/dev/ttyUSB1";
// A reply or one read of the port holds at most this many bytes.
inline constexpr size_t LTE_REPLY_MAX = 255;
// Reply buffers: LTE_REPLY_MAX bytes and the terminating NUL.
inline constexpr size_t LTE_REPLY_SIZE = LTE_REPLY_MAX + 1;
// How long a command waits for the owed reply of the one before it.
inline constexpr int LTE_LATE_REPLY_MS = 5000;

// The link record, fresh at power-up and after power-down.
struct Net4GParam {
  std::atomic<int> stop{0};          // of the reader thread
  std::atomic<int> tty{-1};          // open port, -1 none
  std::atomic<int> select_ready{0};  // 1 once the port is open and configured
  std::mutex mutex;                  // guards the delivery below
  char rcv[LTE_REPLY_SIZE] = {};     // bytes read and not yet taken
  int rcv_len = 0;
  int data_ready = 0;
  unsigned epoch = 0;                // bumped when pending input is dropped
  std::atomic<int> echo{1};          // the modem echoes commands (until "ATE0")
  std::atomic<int> reply_owed{-1};   // port whose last command's reply is still to come
  std::atomic<int> operator_code{0};  // 0 unknown, 1, 2, 3 (SIM query)
  std::atomic<int> net_type{0};       // 1 LTE, 2 other (network-type query)
};
extern Net4GParam g_4g_param;

// Power-up and reader start. 0, or -1 (a GPIO step refused, no thread).
int Net4GModuleUSBInit();
// Reader stop and power-down. 0, or -1 (the power line refused).
int Net4GModuleUSBUninit();
// One command (len bytes, ending in "\r") and its reply, NUL-terminated in
// reply (LTE_REPLY_SIZE bytes). 0, or -1: bad arguments, no open port, short
// write, no reply in time, a reply whose final line is an error.
int Net4GModuleSendRcvData(int fd, const char *cmd, char *reply, int len);
// Serial set-up of an open port: raw, 8 data bits, parity 'N'/'O'/'E', 1 or 2
// stop bits at the given speed, reads never wait. 0 or -1.
int set_opt(int fd, int speed, int bits, char parity, int stop);

// The command table: 0 on success, -1 on failure unless said otherwise.
int Net4GModuleGetStatus();
int Net4GModuleCancleinfo();
// dBm of the CSQ index (or, for 100..191, the index's own dBm); -1 when the
// modem gives no valid index.
int Net4GModuleGetSignalQuality();
int Net4GModuleGetLteSignal(int *rssi, int *rsrp, int *sinr, int *rsrq);
int Net4GModuleGetCellInfo(char *cellid, size_t size);
int Net4GModuleGetIccid(char *iccid, size_t size);
int Net4GModuleGetIMEI(char *imei, size_t size);
int Net4GModuleGetCnum(char *cnum, size_t size);
// SIM ready and its operator; operator text (char[32]) set for a known one.
int Net4GModuleGetSimStatus(char *operator_text);
int Net4GModuleGetNetType();
// 1 registered, 2 not registered, 0 no answer.
int Net4GModuleGetNetStatus();
// The APN of the operator code; other codes: nothing, 0.
int Net4GModuleActivateScenes();
// Starts the data call and takes a lease on ifname: 0 only when the DHCP
// client reports the modem's name server.
int Net4GModuleDialLTE(const char *ifname);
int Net4GModuleHangingUpLTE();

// The final result line of a reply: 1 "OK", -1 an error ("ERROR", "+CME
// ERROR: ...", "+CMS ERROR: ...", "NO CARRIER"), 0 none. The last complete
// one counts.
int lte_final_result(const char *reply, size_t len);

// The conversions of the command table, on reply texts.
// dBm of a CSQ index: 0..31 -> 2n - 113, 100..191 -> n - 216, else -1.
int lte_csq_dbm(int n);
// Operator of an AT+COPS? reply: its MCC/MNC text into out (char[32]) and its
// code 1..3; 0 (out untouched) when the reply names none of them.
int lte_operator_of(const char *reply, char *out);
