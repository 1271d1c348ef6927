#pragma once
// State and helpers shared by the command server's own files.
#include <cstddef>
#include <string>

#include "tlib_session.h"

// Time a tool has to deliver the rest of a message once its first byte has
// come, and to take a message we write; a tool that stalls longer loses its
// connection.
inline constexpr int FACTURE_TLIB_STALL_MS = 5000;
// Time a connection has to log in; one that has not by then is closed, so
// that connections that never log in cannot hold the slots. A tool that has
// logged in keeps its slot however long it stays silent.
inline constexpr int FACTURE_TLIB_LOGIN_MS = 10000;
// Stack of the server's threads: the request handlers run on the connection
// threads.
inline constexpr int FACTURE_TLIB_STACK = 256 * 1024;
// Alarm notices waiting for one connection; more are dropped.
inline constexpr size_t FACTURE_TLIB_PUSH_QUEUE = 16;

// The slot index of a connection.
int tlib_slot_of(const TlibConn *conn);

// Marks the slot free for the next tool (the connection thread's last step
// before it ends).
void tlib_slot_free(TlibConn *conn);

// The connection alarm notices go to (null for none).
void tlib_current_set(TlibConn *conn);
// Drops conn as the current client when it is.
void tlib_current_clear(TlibConn *conn);

// Queues a whole message for the connection's own thread to send. false when
// the queue is full (the message is dropped).
bool tlib_push_queue(TlibConn *conn, std::string message);
// Sends what is queued for the connection (its own thread).
void tlib_push_flush(TlibConn *conn);
// Forgets what is queued (the connection has ended).
void tlib_push_drop(TlibConn *conn);

// Ends the media sender when it serves conn.
void tlib_media_release(TlibConn *conn);
// Ring readers of the media sender.
void tlib_media_init();
void tlib_media_exit();
// Ends the media sender whatever it serves.
void tlib_media_stop_all();

// The connection thread.
void *facture_ConnectLoop(void *arg);

// A text of the message for the log with the values of secret items (the
// login password, Wi-Fi and access point settings) replaced by "***" and the
// other bytes cleaned as the logger cleans its lines.
std::string tlib_redacted(const char *message, int len);
