// Random and mutated messages, and connections that never log in: the message
// code never reads outside what it was given, and the command server neither
// crashes nor stops serving the tools that behave. Seeded, and bounded in
// time.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "alarm_event.h"
#include "alarm_handle.h"
#include "proto_msg.h"
#include "tlib_fixture.h"
#include "tlib_internal.h"
#include "wait_until.h"

namespace {

using camd::factory::encode;
using camd::factory::encode_head;
using camd::factory::encode_item;
using camd::factory::FactoryClient;
using camd::factory::FactoryItem;
using camd::factory::FactoryMessage;
using camd::test::kFactoryPassword;
using std::chrono::milliseconds;
using std::chrono::seconds;

class Fuzz {
 public:
  // many_items: percent of transfer messages given thousands of items.
  explicit Fuzz(uint32_t seed, int many_items = 5) : rng_(seed), many_items_(many_items) {}

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int percent) { return pick(100) < percent; }
  std::string bytes(size_t n) {
    std::string s(n, 0);
    for (char &c : s) c = char(pick(256));
    return s;
  }
  // Characters a length field may be given: mostly hex digits.
  std::string field(size_t n) {
    static const char kChars[] = "0123456789abcdefABCDEFgz -\0";
    std::string s(n, '0');
    for (char &c : s) c = kChars[pick(sizeof kChars - 1)];
    return s;
  }

  FactoryMessage valid() {
    static const char *kNames[] = {"Command_Param", "Command", "Type", "StreamID", "Client", "Password", "", "Ret"};
    static const int kCommands[] = {1, 2, 5, 8, 9, 10, 11, 2001, 2002, 4242};
    static const char *kParams[] = {"1", "4", "10", "13", "9999", "77777", "abc", ""};
    static const char *kWords[] = {"Start", "Stop", "Video", "Audio", "All", "St", "0", "1", "7"};
    FactoryMessage m{kCommands[pick(10)], {}};
    if (m.command == 10) m.add("Command_Param", kParams[pick(8)]);
    int items = pick(6);
    for (int i = 0; i < items; ++i) {
      m.add(kNames[pick(8)], chance(70) ? std::string(kWords[pick(9)]) : bytes(size_t(pick(40))));
    }
    if (m.command == 10 && chance(many_items_)) {
      // Thousands of items.
      for (int i = 0; i < 3000; ++i) m.add(bytes(size_t(pick(4))), bytes(size_t(pick(4))));
    }
    return m;
  }

  // A message as sent: valid, mutated, with broken fields, cut, or noise.
  std::string wire() {
    std::string w = encode(valid());
    switch (pick(7)) {
      case 0: return w;
      case 1:
        for (int i = 0, n = 1 + pick(4); i < n; ++i) w[size_t(pick(int(w.size())))] = char(pick(256));
        return w;
      case 2: return w.replace(8, 6, field(6));
      case 3:
        if (w.size() > 22) w.replace(14, 8, field(8));
        return w;
      case 4: {
        // A length beyond the data sent (the tool then stalls until it is
        // timed out, or the next message completes the body).
        int body = int(w.size()) - 14 + 1 + pick(64);
        return encode_head(pick(10000), body) + w.substr(14);
      }
      case 5: return w.substr(0, size_t(pick(int(w.size()))));
      default: return bytes(size_t(1 + pick(300)));
    }
  }

 private:
  std::mt19937 rng_;
  int many_items_;
};

class FactoryFuzz : public camd::test::TlibServerTest {};
class FactoryCodeFuzz : public camd::test::RootTest {};

// The readers of the message code on random and mutated messages, each in a
// buffer of exactly the bytes its head announces.
TEST_F(FactoryCodeFuzz, MessageCodeStaysInsideItsMessage) {
  Fuzz f(20240611, 1);
  for (int round = 0; round < 1500; ++round) {
    std::string w = f.wire();
    if (w.size() < 14) w += std::string(14 - w.size(), '0');
    int body = PROTO_GetPackDataLen(w.data());
    w.resize(14 + size_t(body));
    std::vector<char> exact(w.begin(), w.end());
    const char *value = nullptr;
    int len = 0;
    for (const char *name : {"Command_Param", "Password", "Type", "", "x"}) {
      if (PROTO_GetValueByName(exact.data(), name, &value, &len) == 1) {
        ASSERT_GE(value, exact.data() + 14);
        ASSERT_LE(value + len, exact.data() + exact.size());
      }
    }
    EXPECT_EQ(tlib_redacted(exact.data(), int(exact.size())).find(kFactoryPassword), std::string::npos);
    PROTO_GetCommand(exact.data());
  }
}

TEST_F(FactoryFuzz, ServerKeepsServingUnderRandomMessages) {
  std::atomic<bool> stop{false};
  std::thread frames([&] {
    for (int n = 0; !stop; ++n) {
      put_video(n % 2 == 0, uint32_t(500 + n % 3 * 30000), 'V', n % 10 == 0);
      put_audio(320, 'A');
      if (n % 7 == 0) {
        alarm_event ev{n % 3 == 0 ? ALARM_EVENT_MOTION : ALARM_EVENT_PIR, 0, 0};
        alarm_event_push(&ev);
      }
      std::this_thread::sleep_for(milliseconds(20));
    }
  });

  auto witness = logged_in_tool();
  std::vector<std::thread> fuzzers;
  for (uint32_t k = 0; k < 3; ++k) {
    fuzzers.emplace_back([&, k] {
      Fuzz f(1000 + k);
      FactoryClient c;
      auto end = std::chrono::steady_clock::now() + seconds(15);
      while (std::chrono::steady_clock::now() < end) {
        if (!c.connection().is_open() || c.connection().closed()) {
          if (!c.connect("127.0.0.1", camd::factory::kFactoryPort, seconds(5))) continue;
          if (f.chance(70)) c.login(kFactoryPassword, seconds(3));
        }
        c.connection().send_raw(f.wire());
        c.pump(milliseconds(50 + f.pick(200)));
        c.take_kept();
        if (f.chance(3)) c.connection().close();
      }
    });
  }
  // Beside them, connections that never log in: held silent, or sending
  // heartbeats every three seconds; each opens the next when the camera has
  // closed its last, and the last ones are left open.
  std::atomic<bool> attack{true};
  std::vector<std::thread> attackers;
  std::vector<std::unique_ptr<FactoryClient>> held(2);
  for (size_t k = 0; k < held.size(); ++k) {
    attackers.emplace_back([&, k] {
      while (attack) {
        held[k] = std::make_unique<FactoryClient>();
        if (!held[k]->connect("127.0.0.1", camd::factory::kFactoryPort, seconds(5))) continue;
        while (attack && !held[k]->connection().closed()) {
          if (k == 1) held[k]->connection().send(FactoryMessage{5, {}});
          held[k]->connection().wait_closed(milliseconds(3000));
        }
        std::this_thread::sleep_for(milliseconds(200));
      }
    });
  }
  // The tool that behaves is answered all along.
  auto end = std::chrono::steady_clock::now() + seconds(15);
  int answered = 0;
  while (std::chrono::steady_clock::now() < end) {
    auto ret = witness->login(kFactoryPassword, seconds(10));
    ASSERT_EQ(ret, std::optional<std::string>("1"));
    ++answered;
    witness->take_kept();
  }
  for (std::thread &t : fuzzers) t.join();
  attack = false;
  for (std::thread &t : attackers) t.join();
  stop = true;
  frames.join();
  EXPECT_GT(answered, 1);

  // The fuzzers' slots are free again, and the attackers' once their time to
  // log in has passed: three more tools are served.
  std::vector<std::unique_ptr<FactoryClient>> tools;
  for (int i = 0; i < 3; ++i) {
    tools.push_back(served_tool());
    EXPECT_NE(tools.back(), nullptr) << i;
  }
}

}  // namespace
