/*
 * Finds the wanted message on one connection where answers, alarm notices and media frames arrive
 * mixed. Waits go through wait_for, which searches the backlog before it reads the connection.
 * What it reads but does not want goes to keep, which passes it to the media handler or stores it
 * for a later wait. Nothing is read in the background, so the handler runs only inside a wait or a
 * pump, on the caller's thread.
 */
#include "factory_client.h"

#include <cctype>

namespace camd::factory {

namespace {

// Messages kept while waiting; the oldest go first beyond this.
constexpr size_t kKeptMax = 4096;

// Notices and replies share command 11; the parameter alone tells them apart.
bool is_alarm(const FactoryMessage &m) { return m.command == kCmdReplyTransfer && m.get("Command_Param") == kAlarmParam; }

}  // namespace

void FactoryClient::keep(FactoryMessage m) {
  if (m.command == kCmdMedia && media_) {
    // With a handler set, a media message that gives no frame is dropped, not kept.
    if (auto f = media_frame(m)) media_(*f);
    return;
  }
  if (backlog_.size() >= kKeptMax) backlog_.pop_front();
  backlog_.push_back(std::move(m));
}

std::optional<FactoryMessage> FactoryClient::wait_for(const Predicate &pred, Millis limit) {
  for (auto it = backlog_.begin(); it != backlog_.end(); ++it) {
    if (pred(*it)) {
      FactoryMessage m = std::move(*it);
      backlog_.erase(it);
      return m;
    }
  }
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!conn_.closed()) {
    auto left = std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    std::optional<FactoryMessage> m = conn_.receive(left);
    // Nothing can mean a time-out or a malformed message, so the loop's own checks decide whether
    // to go on.
    if (!m) continue;
    if (pred(*m)) return m;
    keep(std::move(*m));
  }
  return std::nullopt;
}

// The predicate never holds, so the backlog stays as it is and new messages all pass through keep
// until the limit or the connection's end.
void FactoryClient::pump(Millis limit) {
  wait_for([](const FactoryMessage &) { return false; }, limit);
}

std::deque<FactoryMessage> FactoryClient::take_kept() { return std::exchange(backlog_, {}); }

std::optional<std::string> FactoryClient::login(const std::string &password, Millis limit) {
  FactoryMessage m{kCmdLogin, {{"Password", password}}};
  if (!conn_.send(m)) return std::nullopt;
  auto reply = wait_for([](const FactoryMessage &r) { return r.command == kCmdReplyLogin; }, limit);
  if (!reply) return std::nullopt;
  // An answer without "Ret" gives an empty string, which is not the same as no answer.
  return reply->get("Ret");
}

std::optional<FactoryMessage> FactoryClient::request(int sub_command, const std::vector<FactoryItem> &items,
                                                     const std::string &client, Millis limit) {
  FactoryMessage m{kCmdTransfer, {{"Command_Param", std::to_string(sub_command)}}};
  if (!client.empty()) m.add("Client", client);
  for (const FactoryItem &i : items) m.items.push_back(i);
  if (!conn_.send(m)) return std::nullopt;
  // Matched by command, not by sub-command, so take one answer before sending the next request.
  return wait_for([](const FactoryMessage &r) { return r.command == kCmdReplyTransfer && !is_alarm(r); }, limit);
}

bool FactoryClient::media(const std::string &command, const std::string &type, std::optional<int> stream_id) {
  FactoryMessage m{kCmdAskData, {{"Command", command}, {"Type", type}}};
  if (stream_id) m.add("StreamID", std::to_string(*stream_id));
  return conn_.send(m);
}

std::optional<FactoryMessage> FactoryClient::alarm(Millis limit) { return wait_for(is_alarm, limit); }

std::string describe(const FactoryMessage &m) {
  std::string out = "command " + std::to_string(m.command) + "\n";
  for (const FactoryItem &i : m.items) {
    bool text = true;
    // isprint needs an unsigned char value; a plain char could be negative.
    for (unsigned char c : i.value) text = text && (std::isprint(c) || c == '\n' || c == '\t');
    out += "  " + i.name + " = ";
    out += text ? i.value : "<" + std::to_string(i.value.size()) + " bytes>";
    out += "\n";
  }
  return out;
}

}  // namespace camd::factory
