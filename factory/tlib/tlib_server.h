#pragma once
// The factory command server on TCP port 5552: at most four tool
// connections, each logged in before anything else it sends is executed;
// transfer requests, a media stream of the chosen stream with audio, and
// alarm notices to the connection that logged in last. Driven by the facture
// module: init, start, stop, exit.
#include <cstdint>

#include "proto_msg.h"
#include "tlib_session.h"

// Sets the data handler, creates the ring readers and subscribes to the
// alarm bus. 1.
int facture_TlibInit();
// Starts the listening thread. 1, or 0 when it cannot be started.
int facture_TlibStart();
// Stops the media sender, every connection and the listener. 1.
int facture_TlibStop();
// Unsubscribes from the alarm bus and drops the ring readers. 1.
int facture_TlibExit();

// The server's single instance.
extern TlibInfo g_stTlibInfo;

// Wraps a received message (head and body_len bytes of body, in a buffer of
// FACTURE_TLIB_RECV_BUF bytes) and dispatches it.
int facture_Tlib_DataHandle(TlibConn *conn, char *message, int body_len);
// Dispatches one message of a connection by its command number.
int facture_Command_handle(TlibConn *conn, ProtoMsg *msg);
// Command 2001: checks "Password" through operations slot 0 and answers 2002.
int facture_Login(TlibConn *conn, ProtoMsg *msg);
// Command 8: media Start/Stop.
int facture_AskData(TlibConn *conn, ProtoMsg *msg);
// Command 10: pan/tilt moves and the request sub-commands.
int facture_TranSfer(TlibConn *conn, ProtoMsg *msg);

// The alarm bus subscriber ("facture_Tlib").
void facture_Tlib_alarm_cb(int filter, int type, uint32_t time, int value);
// Queues the notice of an event type for the current client. -1 without a
// current client, else 0.
int facture_Tlib_Send_Alarm_Msg(int type);

// Starts (or restarts with the connection's settings) the media sender for a
// connection. 1, or 0 when its thread cannot be started.
int facture_StartConnected(TlibConn *conn);
// Takes the connection's media wishes and ends the sender. 1; 0 for null.
int facture_StopConnected(TlibConn *conn);
