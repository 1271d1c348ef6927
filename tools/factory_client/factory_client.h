#pragma once
// The factory tool: logs in to the camera's factory command server, sends
// requests and takes their replies, receives the media stream and alarm
// notices. Messages that arrive while the tool waits for something else are
// kept (media frames go to the media handler).
//
// Further tool functions (firmware upload, discovery) live in files of their
// own beside this one and use their own connections.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "factory_connection.h"
#include "media_frame.h"

namespace camd::factory {

inline constexpr int kFactoryPort = 5552;

class FactoryClient {
 public:
  using Predicate = std::function<bool(const FactoryMessage &)>;
  using MediaHandler = std::function<void(const MediaFrame &)>;

  bool connect(const std::string &host, int port = kFactoryPort, Millis limit = Millis(3000)) {
    backlog_.clear();
    return conn_.connect(host, port, limit);
  }
  FactoryConnection &connection() { return conn_; }

  // Sends a login (2001) with "Password" and waits for its answer (2002):
  // the "Ret" value ("1" accepted, "10" refused), nothing without an answer.
  std::optional<std::string> login(const std::string &password, Millis limit = Millis(5000));
  // Sends a transfer request (10) with "Command_Param" = sub_command, the
  // "Client" item when client is not empty, and items; waits for a reply
  // (command 11 that is not an alarm notice).
  std::optional<FactoryMessage> request(int sub_command, const std::vector<FactoryItem> &items,
                                        const std::string &client = "", Millis limit = Millis(5000));
  // Sends a media request (8): "Command", "Type" and, when given, "StreamID".
  bool media(const std::string &command, const std::string &type, std::optional<int> stream_id = std::nullopt);
  // Waits for an alarm notice (11 with "Command_Param" "5027").
  std::optional<FactoryMessage> alarm(Millis limit);

  // Where media frames go while the client waits for messages (without one
  // they are kept like any other message).
  void on_media(MediaHandler handler) { media_ = std::move(handler); }
  // The first message, kept or arriving within limit, for which pred holds.
  std::optional<FactoryMessage> wait_for(const Predicate &pred, Millis limit);
  // Reads and handles what arrives for limit (media go to the handler).
  void pump(Millis limit);
  // Takes the kept messages.
  std::deque<FactoryMessage> take_kept();

 private:
  void keep(FactoryMessage m);

  FactoryConnection conn_;
  std::deque<FactoryMessage> backlog_;
  MediaHandler media_;
};

// A readable text of a message: the command and one "name = value" line per
// item (values that are not text are shown as their size in bytes).
std::string describe(const FactoryMessage &m);

}  // namespace camd::factory
