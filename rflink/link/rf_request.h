#pragma once
// Requests from API callers to the link thread: written whole to the pipe
// under the context's mutex; the poster waits until the thread handled it.
#include "link/rf_link_ctx.h"

// 0 once the link thread handled the request; -1 when it could not be
// written, or when the link thread has ended without handling it (a poster
// never waits for a thread that is gone).
int post_request(RfLinkTaskCtx &l, RfLinkRequest &r);
// Releases the poster of a handled request (link thread).
void rf_request_done(const RfLinkRequest &r);
// All 72 bytes, retrying after signals and partial writes: 72 or -1.
int write_request(int fd, const RfLinkRequest &r);
// 72, 0 at end of file, or -1.
int read_request(int fd, RfLinkRequest *r);
