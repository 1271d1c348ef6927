// 2014 and 2018: the light-sensor reading, answered at once and then reported
// every second by the ADC report thread until stopped.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "api_thr.h"
#include "request_kinds.h"
#include "utils_log.h"

namespace factory_requests {

namespace {

constexpr int kAdcText = 8;
constexpr int kReportBuffer = 1024;
// The pause between reports, in steps that keep a stop prompt.
constexpr int kReportPeriodMs = 1000;
constexpr int kStepMs = 20;
// Room for the report buffer, the slot and the logger.
constexpr int kStackBytes = 128 * 1024;

// The single ADC report context: whom the thread reports to.
struct AdcReport {
  TlibSession *session = nullptr;  // the requesting connection's (in its client slot)
  char client[kClientMax] = {};
  int client_length = 0;
  API_THR *thread = nullptr;
};

std::mutex g_mu;  // guards g_report.thread and its start and stop
AdcReport g_report;

// One report: command 11 with "Client", "Command_Param" "2015", the reading.
int build_report(AdcReport *ctx, ProtoMsg *msg) {
  Reply reply(msg, ctx->client, ctx->client_length);
  reply.add("Command_Param", "2015");
  char text[kAdcText + 1] = {};
  const TlibOps *ops = ctx->session->ops;
  const bool ok = ops != nullptr && ops->OnGetADCValue != nullptr && ops->OnGetADCValue(ctx->session, text, kAdcText) != 0;
  if (ok) reply.add("AdcValue", text);
  return reply.ret(ok).written();
}

void *adc_report_loop(void *arg) {
  auto *thr = static_cast<API_THR *>(arg);
  auto *ctx = static_cast<AdcReport *>(API_THR_GetUserCtx(thr));
  char buffer[kReportBuffer];
  for (;;) {
    for (int waited = 0; waited < kReportPeriodMs && API_THR_Triger(thr) == 1; waited += kStepMs) usleep(kStepMs * 1000);
    if (API_THR_Triger(thr) != 1) break;
    ProtoMsg msg{buffer, 0, sizeof buffer};
    if (build_report(ctx, &msg) == 0) break;
    if (facture_Tlib_SessionSend(ctx->session, msg.data, msg.len) != 1) {
      LOG_E("facture_Socket_Sendn error \n");
      break;
    }
  }
  API_THR_Cancel(thr);
  return nullptr;
}

// Ends the running thread; g_mu held.
void stop_locked() {
  if (g_report.thread == nullptr) return;
  API_THR_Destory(g_report.thread);
  g_report.thread = nullptr;
}

}  // namespace

FACTURE_REQUEST(req_start_adc) {
  const TlibOps *ops = ops_of(session);
  if (ops == nullptr || ops->OnGetADCValue == nullptr) return 0;
  Reply reply(msg, client, client_length);
  reply.add("Command_Param", "2015");
  char text[kAdcText + 1] = {};
  const bool ok = ops->OnGetADCValue(session, text, kAdcText) != 0;
  if (ok) reply.add("AdcValue", text);
  if (reply.ret(ok).written() == 0) return 0;

  // One report thread at a time: a new start takes it over for this request.
  std::lock_guard<std::mutex> lock(g_mu);
  stop_locked();
  g_report.session = session;
  g_report.client_length = client == nullptr || client_length < 0 ? 0 : std::min(client_length, kClientMax);
  if (g_report.client_length > 0) std::memcpy(g_report.client, client, static_cast<size_t>(g_report.client_length));
  g_report.thread = API_THR_Create(nullptr, kStackBytes, adc_report_loop, &g_report);
  return g_report.thread == nullptr ? 0 : 1;
}

FACTURE_REQUEST(req_stop_adc) {
  const int written = Reply(msg, client, client_length).add("Command_Param", "2015").ret(true).written();
  std::lock_guard<std::mutex> lock(g_mu);
  stop_locked();
  return written;
}

}  // namespace factory_requests

void facture_request_session_closed(TlibSession *session) {
  std::lock_guard<std::mutex> lock(factory_requests::g_mu);
  if (session == nullptr || factory_requests::g_report.session != session) return;
  factory_requests::stop_locked();
}
