// No request handlers are built in yet: every sub-command is unknown.
#include "facture_requests.h"

FactureRequestHandler facture_request_find(int) { return nullptr; }

void facture_request_session_closed(TlibSession *) {}
