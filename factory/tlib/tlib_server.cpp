/*
 * Listens for factory tools, gives each accepted connection a slot in g_stTlibInfo and a thread of
 * its own, and turns alarm events into notices for the current client. The listener fills a slot
 * and the connection thread frees it by setting sock to 0; the ended thread's handle stays behind
 * until the next tool or a stop destroys it. Notices are only queued here, and the connection's
 * own thread sends them. g_slots guards the slots, g_current_lock the choice of alarm client.
 */
#include "tlib_server.h"

#include <unistd.h>

#include <cstring>
#include <mutex>

#include "alarm_event.h"
#include "api_thr.h"
#include "sdk_cmd.h"
#include "socket_wrap.h"
#include "tlib_internal.h"
#include "tlib_ops.h"
#include "utils_log.h"

TlibInfo g_stTlibInfo{};

namespace {

constexpr int kListenBacklog = 20;
constexpr int kSelectUs = 20000;
constexpr useconds_t kRoundPauseUs = 500000;
constexpr const char *kAlarmName = "facture_Tlib";

API_THR *g_listener = nullptr;
// Guards the slots' sock and thread fields between the listener, the
// connection threads' ends and Stop.
std::mutex g_slots;
std::mutex g_current_lock;
TlibConn *g_current = nullptr;
bool g_slots_ready = false;

// The body runs once, from whichever of init and start comes first, because initialising a mutex
// twice is undefined. The flag has no lock, so those two must not run at the same time.
void prepare_slots() {
  if (g_slots_ready) return;
  for (TlibConn &c : g_stTlibInfo.clients) {
    pthread_mutex_init(&c.send_lock, nullptr);
    c.logged_in = 0;
  }
  g_stTlibInfo.handler = facture_Tlib_DataHandle;
  g_slots_ready = true;
}

// Puts a new connection into the first free slot and starts its thread. false
// when every slot is taken.
bool take_slot(int sock) {
  // Held until c.thread is stored: a connection that ends at once waits in tlib_slot_free, so its
  // slot cannot look free before its handle is recorded.
  std::lock_guard<std::mutex> lock(g_slots);
  for (TlibConn &c : g_stTlibInfo.clients) {
    if (c.sock != 0) continue;
    // The thread of the slot's previous connection has marked the slot free
    // and is ending; its block goes now.
    if (c.thread != nullptr) {
      // This cannot deadlock on g_slots: the old thread took the lock for the last time when it
      // set sock to 0.
      API_THR_Destory(c.thread);
      c.thread = nullptr;
    }
    c.sock = sock;
    c.session.sock = sock;
    c.session.ops = g_pSetupCallBack;
    c.video_on = 0;
    c.audio_on = 0;
    c.stream_id = 0;
    c.logged_in = 0;
    c.thread = API_THR_Create(nullptr, FACTURE_TLIB_STACK, facture_ConnectLoop, &c);
    if (c.thread == nullptr) {
      // The slot is free again, but the socket stays open; the caller closes it, as it does when
      // all slots are taken.
      c.sock = 0;
      c.session.sock = 0;
      return false;
    }
    return true;
  }
  return false;
}

void *facture_TlibLoop(void *arg) {
  auto *t = static_cast<API_THR *>(arg);
  auto *info = static_cast<TlibInfo *>(API_THR_GetUserCtx(t));
  int sock = Socket_Open(0);
  if (sock <= 0) {
    API_THR_Cancel(t);
    return nullptr;
  }
  int on = 1;
  bool failed = true;
  if (Socket_Setopt(sock, SOCKET_OPT_REUSEADDR, &on, sizeof on) == 0) {
    LOG_E(" facture_Socket_Setopt  failed \n");
  } else if (Socket_Bind(sock, nullptr, FACTURE_TLIB_PORT) == 0) {
    LOG_E(" facture_Socket_Bind  failed \n");
  } else if (Socket_Listen(sock, kListenBacklog) == 0) {
    LOG_E(" facture_Socket_Listen  failed \n");
  } else {
    failed = false;
  }
  if (failed) {
    Socket_Close(sock);
    API_THR_Cancel(t);
    return nullptr;
  }
  info->listen_sock = sock;
  while (API_THR_Triger(t) == 1) {
    int events = SOCKET_EV_READ;
    if (Socket_Select(sock, &events, 0, 0, kSelectUs) == 0) break;
    if (events & SOCKET_EV_READ) {
      int conn = 0;
      if (Socket_Accept(sock, nullptr, nullptr, &conn) == 1 && !take_slot(conn)) {
        // Four tools are served already: the fifth is turned away at once.
        LOG_W("no free slot for a factory tool, connection closed");
        Socket_Close(conn);
      }
    }
    // A round accepts at most one connection, so three tools arriving together are picked up over
    // about a second, waiting in the backlog meanwhile. A stop may wait some 520 ms for the next
    // check.
    usleep(kRoundPauseUs);
  }
  Socket_Close(sock);
  info->listen_sock = 0;
  API_THR_Cancel(t);
  return nullptr;
}

// Ends every connection thread (each frees its slot on the way out).
void end_connections() {
  for (TlibConn &c : g_stTlibInfo.clients) {
    API_THR *thread = nullptr;
    {
      std::lock_guard<std::mutex> lock(g_slots);
      thread = c.thread;
      c.thread = nullptr;
    }
    // Destroyed outside g_slots, since the ending thread needs that lock in tlib_slot_free.
    if (thread != nullptr) API_THR_Destory(thread);
  }
}

}  // namespace

void tlib_slot_free(TlibConn *conn) {
  std::lock_guard<std::mutex> lock(g_slots);
  conn->sock = 0;
}

int tlib_slot_of(const TlibConn *conn) { return int(conn - g_stTlibInfo.clients); }

TlibConn *facture_Tlib_ConnOf(TlibSession *session) {
  if (session == nullptr) return nullptr;
  // Steps back from the member to its enclosing record, so session must be the one inside a
  // TlibConn; a copy would give a wrong address.
  return reinterpret_cast<TlibConn *>(reinterpret_cast<char *>(session) - offsetof(TlibConn, session));
}

void tlib_current_set(TlibConn *conn) {
  std::lock_guard<std::mutex> lock(g_current_lock);
  g_current = conn;
}

void tlib_current_clear(TlibConn *conn) {
  std::lock_guard<std::mutex> lock(g_current_lock);
  // A later login may have replaced conn already, and that newer client must keep its notices.
  if (g_current == conn) g_current = nullptr;
}

// Holds g_current_lock throughout, so the client cannot be cleared while a notice is being queued
// for it. A motion event, for example, gives Command_Param "5027" with Ret "10".
int facture_Tlib_Send_Alarm_Msg(int type) {
  std::lock_guard<std::mutex> lock(g_current_lock);
  if (g_current == nullptr) return -1;
  if (g_current->sock <= 0) return 0;
  LOG_D("tlib  alarm send start ,type : %d", type);
  const char *ret = nullptr;
  switch (type) {
    case ALARM_EVENT_MOTION: ret = "10"; break;
    case ALARM_EVENT_SOUND: ret = "1"; break;
    case ALARM_EVENT_PERSON:
    case ALARM_EVENT_INTRUSION: ret = "11"; break;
    case ALARM_EVENT_BUTTON: ret = "12"; break;
    case 2048: ret = "13"; break;
    default:
      LOG_E("unkown alarm_type %d", type);
      return 0;
  }
  char buf[1024];
  ProtoMsg msg{buf, 0, int(sizeof buf)};
  PROTO_MakeDataHead(&msg, PROTOCOL_REPLYTRANSFER);
  PROTO_AddOneItem(&msg, "Command_Param", "5027", 4);
  PROTO_AddOneItem(&msg, "Ret", ret, int(std::strlen(ret)));
  // The connection's own thread sends it: the alarm bus never waits on a tool.
  if (!tlib_push_queue(g_current, std::string(buf, size_t(msg.len)))) {
    LOG_E("facture_Socket_Sendn error ");
  }
  // A notice dropped by a full queue is only logged; the result is still 0.
  return 0;
}

void facture_Tlib_alarm_cb(int, int type, uint32_t, int) { facture_Tlib_Send_Alarm_Msg(type); }

int facture_TlibInit() {
  prepare_slots();
  g_stTlibInfo.handler = facture_Tlib_DataHandle;
  tlib_media_init();
  alarm_cb_info sub{};
  sub.filter = ALARM_FILTER_ALL;
  sub.callback = facture_Tlib_alarm_cb;
  // The zeroed struct and the length of one less than the field keep the name terminated.
  std::strncpy(sub.name, kAlarmName, sizeof sub.name - 1);
  SDK_Cmd_Impl(SDK_CMD_ALARM_CB_REGISTER, &sub);
  return 1;
}

int facture_TlibStart() {
  prepare_slots();
  if (g_listener != nullptr) return 1;
  g_listener = API_THR_Create(nullptr, FACTURE_TLIB_STACK, facture_TlibLoop, &g_stTlibInfo);
  return g_listener != nullptr ? 1 : 0;
}

// The media sender goes first because it writes through a connection's session. The slots and
// their mutexes stay initialised, so the server can be started again.
int facture_TlibStop() {
  tlib_media_stop_all();
  end_connections();
  if (g_listener != nullptr) {
    API_THR_Destory(g_listener);
    g_listener = nullptr;
  }
  // A tool the listener took while the others were ending.
  end_connections();
  return 1;
}

int facture_TlibExit() {
  alarm_cb_info sub{};
  std::strncpy(sub.name, kAlarmName, sizeof sub.name - 1);
  SDK_Cmd_Impl(SDK_CMD_ALARM_CB_UNREGISTER, &sub);
  tlib_media_exit();
  return 1;
}
