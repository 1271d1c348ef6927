#pragma once
// The factory test requests: sub-commands of a transfer request (command 10)
// that the command server hands to a handler.
#include "proto_msg.h"
#include "tlib_session.h"

// A request handler. The message holds the received request; the handler
// reads what it needs, then rebuilds the buffer into its reply (msg->len is 0
// until it writes a head). client holds the request's "Client" bytes (at most
// 32, client_length 0 when there were none). 1 when a reply was written, 0
// otherwise.
using FactureRequestHandler = int (*)(TlibSession *session, ProtoMsg *msg, const char *client, int client_length);

// The handler of a request sub-command, or null when the number is not one.
FactureRequestHandler facture_request_find(int sub_command);

// Called by the command server when a session's connection has ended, before
// its slot is freed: request work still running for that session (the ADC
// report thread) ends here.
void facture_request_session_closed(TlibSession *session);
