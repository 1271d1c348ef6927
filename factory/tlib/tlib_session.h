#pragma once
// The factory command server's connection records, shared with the request
// handlers and the operations table.
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "proto_msg.h"

struct API_THR;
struct TlibOps;

// The listening port of the command server.
inline constexpr int FACTURE_TLIB_PORT = 5552;
// Tool connections served at once.
inline constexpr int FACTURE_TLIB_CLIENTS = 4;
// A connection's receive buffer, and the largest body that fits behind a head.
inline constexpr int FACTURE_TLIB_RECV_BUF = 0x20000;
inline constexpr int FACTURE_TLIB_MAX_BODY = 0x1fff2;

// What request handlers and operations callbacks get of their connection.
struct TlibSession {
  int sock;
  const TlibOps *ops;  // g_pSetupCallBack when the slot was filled
};

// Writes one whole message to the session's connection under the connection's
// send lock, so that replies, media and pushes never interleave. 1, or 0 when
// the send failed or the connection has gone.
int facture_Tlib_SessionSend(TlibSession *session, const char *data, int len);

// One client slot.
struct TlibConn {
  int sock;         // 0 when the slot is free
  int video_on;     // media wishes of the last media request
  int audio_on;
  int stream_id;    // 0 main stream, 1 sub stream
  TlibSession session;
  // Kept by the server.
  API_THR *thread;               // the connection thread
  std::atomic<int> logged_in;
  pthread_mutex_t send_lock;     // one whole message at a time on sock
};

using TlibDataHandler = int (*)(TlibConn *conn, char *message, int body_len);

// The command server (one static instance, g_stTlibInfo).
struct TlibInfo {
  int listen_sock;
  TlibDataHandler handler;  // facture_Tlib_DataHandle
  TlibConn clients[FACTURE_TLIB_CLIENTS];
};

// The connection a session belongs to.
TlibConn *facture_Tlib_ConnOf(TlibSession *session);
