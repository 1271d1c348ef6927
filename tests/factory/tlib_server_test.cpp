// The factory command server through the factory tool: login, the rule that
// nothing runs before it, heads it refuses, slots, pan/tilt moves, media and
// alarm notices.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "alarm_event.h"
#include "alarm_handle.h"
#include "ptz_handle.h"
#include "run_command.h"
#include "tlib_fixture.h"
#include "tlib_internal.h"
#include "tlib_server.h"
#include "wait_until.h"

namespace {

using camd::factory::encode;
using camd::factory::encode_head;
using camd::factory::encode_item;
using camd::factory::FactoryClient;
using camd::factory::FactoryMessage;
using camd::factory::MediaFrame;
using camd::test::kFactoryPassword;
using camd::test::wait_until;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Drives the command server as a tool would: a test opens a connection, sends requests and judges
// the outcome by the replies, the pan/tilt commands recorded, the log lines and the media frames
// received. Feeder fills the rings from its own thread while Frames collects what the client's
// media callback delivers, so both hold state shared between threads. Frames has to be attached
// before the stream is started, and pump_until keeps the client receiving while a test waits.
// Where nothing may happen, a test pumps for a fixed time first and then checks that nothing came.
class TlibServer : public camd::test::TlibServerTest {
 protected:
  // Puts frames into the three rings until the object goes: main-stream
  // frames filled with 'M', sub-stream with 'S', audio with 'A'.
  struct Feeder {
    // The fixture has to outlive the feeder; a Feeder declared inside a test body is destroyed
    // before the fixture is.
    TlibServer &t;
    uint32_t video_len;
    // Written by the destructor and read by the feeding thread, hence atomic.
    std::atomic<bool> stop{false};
    std::thread thread;
    Feeder(TlibServer &owner, uint32_t len = 1000) : t(owner), video_len(len) {
      // Started in the constructor body, when the reference, the length and the flag that the loop
      // reads are already set.
      thread = std::thread([this] {
        for (int n = 0; !stop; ++n) {
          // The last argument is true in rounds 0, 10, 20 and so on, which at 20 ms a round is
          // about every 200 ms.
          t.put_video(false, video_len, 'M', n % 10 == 0);
          t.put_video(true, video_len, 'S', n % 10 == 0);
          t.put_audio(320, 'A');
          std::this_thread::sleep_for(milliseconds(20));
        }
      });
    }
    ~Feeder() {
      stop = true;
      // Waits for the round in progress to end; destroying a std::thread that is still joinable
      // would terminate the program.
      thread.join();
    }
  };

  // Frames a tool receives, by kind.
  struct Frames {
    // Guards both vectors, which the media callback fills while a test counts or reads them.
    std::mutex lock;
    std::vector<MediaFrame> video, audio;
    void attach(FactoryClient &c) {
      // The callback keeps a pointer to this object, so the object must be alive whenever the
      // client delivers a frame.
      c.on_media([this](const MediaFrame &f) {
        std::lock_guard<std::mutex> l(lock);
        (f.audio ? audio : video).push_back(f);
      });
    }
    // Takes the lock itself: a caller that already holds it would deadlock, since std::mutex is
    // not recursive.
    size_t count(bool of_audio) {
      std::lock_guard<std::mutex> l(lock);
      return (of_audio ? audio : video).size();
    }
    void clear() {
      std::lock_guard<std::mutex> l(lock);
      video.clear();
      audio.clear();
    }
  };

  // Pumps c until pred holds (or limit).
  template <typename Pred>
  static bool pump_until(FactoryClient &c, Pred pred, milliseconds limit) {
    return wait_until(
        [&] {
          // Each try receives for 50 ms before it asks the predicate, so the pause between tries
          // can be as short as 1 ms.
          c.pump(milliseconds(50));
          return pred();
        },
        limit, milliseconds(1));
  }

  // Pushes an event, again while the bus's queue is full.
  static void push_alarm(int type) {
    alarm_event ev{type, 0, 0};
    // A failed ASSERT returns only from this helper; the test that called it carries on with the
    // failure recorded.
    ASSERT_TRUE(wait_until([&] { return alarm_event_push(&ev) == 0; }, seconds(10), milliseconds(5)));
  }
};

TEST_F(TlibServer, LoginIsAnsweredByThePassword) {
  struct Case {
    const char *what;
    std::vector<camd::factory::FactoryItem> items;
    const char *ret;
  } cases[] = {
      {"right password", {{"Password", kFactoryPassword}}, "1"},
      {"nine characters, wrong", {{"Password", "kovrin585"}}, "10"},
      {"right password and a tenth character", {{"Password", "kovrin5844"}}, "10"},
      {"empty password", {{"Password", ""}}, "10"},
      {"no password item", {{"User", "admin"}}, "10"},
      {"an empty name answers the lookup", {{"", kFactoryPassword}}, "1"},
  };
  for (const Case &c : cases) {
    // A new connection for each row, so that a login accepted in one row cannot colour the next.
    auto t = tool();
    // Sent as a bare 2001 message instead of through login(), because the whole reply is needed to
    // check that Ret is its only item.
    ASSERT_TRUE(t->connection().send(FactoryMessage{2001, c.items})) << c.what;
    auto reply = t->wait_for([](const FactoryMessage &m) { return m.command == 2002; }, seconds(10));
    ASSERT_TRUE(reply) << c.what;
    EXPECT_EQ(reply->get("Ret"), c.ret) << c.what;
    EXPECT_EQ(reply->items.size(), 1u) << c.what;
  }
  // The whole answer of an accepted login: 26 bytes.
  auto t = tool();
  ASSERT_TRUE(t->connection().send(FactoryMessage{2001, {{"Password", kFactoryPassword}}}));
  auto reply = t->wait_for([](const FactoryMessage &m) { return m.command == 2002; }, seconds(10));
  ASSERT_TRUE(reply);
  // The 14-character head ends in 00000c, hex for the 12 characters after it: 03 and 000001 are
  // the lengths of "Ret" and "1", then come the two texts. 14 + 12 = 26.
  EXPECT_EQ(encode(*reply), "0100200200000c03000001Ret1");
}

TEST_F(TlibServer, NothingRunsBeforeALogin) {
  auto t = tool();
  Frames frames;
  frames.attach(*t);
  // Frames are on offer before the login, so receiving none shows a refusal and not empty rings.
  Feeder feed(*this);
  ASSERT_TRUE(t->connection().send(FactoryMessage{10, {{"Command_Param", "10"}}}));
  ASSERT_TRUE(t->media("Start", "All", 0));
  ASSERT_TRUE(t->connection().send(FactoryMessage{10, {{"Command_Param", "1"}}}));
  // There is no event to wait for when nothing should happen, so the requests get a fixed time to
  // take effect.
  t->pump(milliseconds(1500));
  EXPECT_TRUE(ptz_types().empty());
  EXPECT_EQ(frames.count(false) + frames.count(true), 0u);
  EXPECT_TRUE(t->take_kept().empty());

  // A refused login leaves it so.
  EXPECT_EQ(t->login("kovrin585", seconds(10)), std::optional<std::string>("10"));
  ASSERT_TRUE(t->connection().send(FactoryMessage{10, {{"Command_Param", "10"}}}));
  t->pump(milliseconds(800));
  EXPECT_TRUE(ptz_types().empty());

  EXPECT_EQ(t->login(kFactoryPassword, seconds(10)), std::optional<std::string>("1"));
  ASSERT_TRUE(t->connection().send(FactoryMessage{10, {{"Command_Param", "10"}}}));
  EXPECT_TRUE(wait_until([] { return !ptz_types().empty(); }, seconds(10)));
  // Exactly one move: had the three requests sent before the login been held back and run later,
  // the list would be longer.
  EXPECT_EQ(ptz_types(), std::vector<int>{PTZ_CMD_STOP});
  ASSERT_TRUE(t->media("Start", "Video", 0));
  EXPECT_TRUE(pump_until(*t, [&] { return frames.count(false) > 0; }, seconds(10)));
  // A wrong password later does not undo the login.
  EXPECT_EQ(t->login("wrong", seconds(10)), std::optional<std::string>("10"));
  ASSERT_TRUE(t->connection().send(FactoryMessage{10, {{"Command_Param", "13"}}}));
  // The earlier stop is the first entry, so a second one means the reset was carried out although
  // the latest login was refused.
  EXPECT_TRUE(wait_until([] { return ptz_types().size() == 2; }, seconds(10)));
}

TEST_F(TlibServer, PanTiltMovesGoToTheBusAndAreNotAnswered) {
  auto t = logged_in_tool();
  // Pairs the text sent as Command_Param with the command the bus must record.
  const std::pair<const char *, int> moves[] = {{"1", PTZ_CMD_LEFT},   {"2", PTZ_CMD_RIGHT},
                                                {"3", PTZ_CMD_UP},     {"4", PTZ_CMD_DOWN},
                                                {"7", PTZ_CMD_HORIZONTAL_SCAN}, {"8", PTZ_CMD_VERTICAL_SCAN},
                                                {"10", PTZ_CMD_STOP},  {"13", PTZ_CMD_RESET}};
  std::vector<int> expected;
  for (const auto &[param, type] : moves) {
    ASSERT_TRUE(t->connection().send(FactoryMessage{10, {{"Command_Param", param}}}));
    expected.push_back(type);
    // Waiting after each move keeps the recorded order equal to the sent order, and a failure
    // names the parameter that caused it.
    ASSERT_TRUE(wait_until([&] { return ptz_types().size() == expected.size(); }, seconds(10))) << param;
  }
  EXPECT_EQ(ptz_types(), expected);
  // Neither an unknown sub-command nor a request without one is answered.
  ASSERT_TRUE(t->connection().send(FactoryMessage{10, {{"Command_Param", "9999"}}}));
  ASSERT_TRUE(t->connection().send(FactoryMessage{10, {{"Client", "abc"}}}));
  // This line belongs to the request sent last, the one without Command_Param. Once it is logged,
  // the lines of the 9999 request before it can be checked without waiting.
  EXPECT_TRUE(wait_until([&] { return log->contains("]PROTO_GetValueByName not found !"); }, seconds(10)));
  EXPECT_TRUE(log->contains("]in cmd PROTOCOL_TRANSFER, nCmd = 9999"));
  EXPECT_TRUE(log->contains("]unkown nCmd err"));
  t->pump(milliseconds(500));
  EXPECT_TRUE(t->take_kept().empty());
  EXPECT_EQ(ptz_types(), expected);
}

TEST_F(TlibServer, FifthToolIsTurnedAwayAndAClosedToolFreesItsSlot) {
  std::vector<std::unique_ptr<FactoryClient>> tools;
  // The vector keeps the four connections open, which keeps all slots occupied while the fifth
  // tries.
  for (int i = 0; i < 4; ++i) tools.push_back(logged_in_tool());
  auto fifth = tool();
  EXPECT_TRUE(fifth->connection().wait_closed(seconds(10)));
  // The four are still served.
  for (auto &t : tools) EXPECT_EQ(t->login(kFactoryPassword, seconds(10)), std::optional<std::string>("1"));

  tools[1]->connection().close();
  // Three of the four tools still hold their slots, so a tool served now must have got the one
  // just given up.
  EXPECT_NE(served_tool(), nullptr);
}

TEST_F(TlibServer, RefusedHeadsAreDroppedWholeAndTheConnectionStays) {
  // The refused lengths sit at the edges: 0 has no body, 0x1fff3 is one more than the largest
  // accepted 0x1fff2, and 00001g fails on its last digit.
  struct Case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"zero body length", encode_head(2001, 0)},
      {"body length above 0x1fff2", encode_head(2001, 0x1fff3) + std::string(100, 'x')},
      {"length field not hex", "0100200100001g" + encode_item("Password", kFactoryPassword)},
      {"64 KB of garbage", std::string(65536, 'z')},
      {"garbage after a refused head", encode_head(2001, 0) + encode({2001, {{"Password", kFactoryPassword}}})},
  };
  for (const Case &c : cases) {
    auto t = tool();
    ASSERT_TRUE(t->connection().send_raw(c.bytes)) << c.what;
    // Whatever the refused head brought along has gone with it: nothing is
    // answered, and a login that follows is.
    t->pump(milliseconds(1500));
    EXPECT_TRUE(t->take_kept().empty()) << c.what;
    // One attempt waits 3 seconds and the whole loop 20, so a single login that goes unanswered
    // does not fail the row. No pause is needed between tries because login() does the waiting.
    EXPECT_TRUE(wait_until([&] { return t->login(kFactoryPassword, seconds(3)) == std::optional<std::string>("1"); },
                           seconds(20), milliseconds(0)))
        << c.what;
  }
  EXPECT_TRUE(log->contains("]PROTO_GetPackDataLen error"));
}

TEST_F(TlibServer, ToolStalledInAMessageIsTimedOut) {
  // The number in the log line is what had arrived: 7 characters of a 14-character head, or 12
  // characters of a body announced as 20.
  struct Case {
    const char *what;
    std::string bytes;
    const char *line;
  } cases[] = {
      {"inside the head", "0100200", "]error!nRecvSize = 7"},
      {"inside the body", encode_head(2001, 20) + "08000009Pass", "]error!nRecvBuffSize = 12"},
  };
  for (const Case &c : cases) {
    auto t = tool();
    ASSERT_TRUE(t->connection().send_raw(c.bytes)) << c.what;
    // The tool neither sends more nor closes, so only the server can end this connection.
    EXPECT_TRUE(t->connection().wait_closed(seconds(30))) << c.what;
    EXPECT_TRUE(log->contains(c.line)) << c.what;
  }
  // Their slots are free again.
  std::vector<std::unique_ptr<FactoryClient>> tools;
  for (int i = 0; i < 4; ++i) {
    // The vector holds on to each tool, so the fourth is served only if both stalled connections
    // gave their slots back.
    tools.push_back(served_tool());
    EXPECT_NE(tools.back(), nullptr) << i;
  }
}

// Connections that never log in, silent or sending only what needs a login,
// are closed once their time to log in has passed, and a fifth tool then logs
// in. A tool that has logged in keeps its slot however long it is silent.
TEST_F(TlibServer, ConnectionsThatNeverLogInAreClosedAndFreeTheSlots) {
  struct Case {
    const char *what;
    std::string every_three_seconds;  // sent by each of the four ("" silent)
  } cases[] = {
      {"silent", ""},
      {"heartbeats", encode({5, {}})},
      {"refused logins", encode({2001, {{"Password", "kovrin585"}}})},
  };
  std::unique_ptr<FactoryClient> fifth;
  for (const Case &c : cases) {
    // The fifth tool of the previous row still holds a slot; it has to go before four new
    // connections can fill them all.
    fifth.reset();
    std::vector<std::unique_ptr<FactoryClient>> four;
    for (int i = 0; i < 4; ++i) four.push_back(tool());
    // Held open from their side until the camera closes them.
    auto end = std::chrono::steady_clock::now() + seconds(60);
    size_t closed = 0;
    while (closed < four.size() && std::chrono::steady_clock::now() < end) {
      // Counted afresh in each round, so a connection that closed earlier is not added twice.
      closed = 0;
      for (auto &t : four) {
        if (!c.every_three_seconds.empty() && !t->connection().closed()) t->connection().send_raw(c.every_three_seconds);
        // With all four open a round lasts 4 x 750 ms = 3 s, and that is what spaces the sends
        // three seconds apart.
        if (t->connection().wait_closed(milliseconds(3000 / 4))) ++closed;
      }
    }
    EXPECT_EQ(closed, four.size()) << c.what;
    fifth = served_tool();
    ASSERT_NE(fifth, nullptr) << c.what;
  }
  EXPECT_TRUE(log->contains("]no login within 10 s, connection closed"));
  // The fifth tool logged in during the last row and now stays silent two seconds longer than the
  // login limit allows.
  std::this_thread::sleep_for(milliseconds(FACTURE_TLIB_LOGIN_MS + 2000));
  EXPECT_EQ(fifth->login(kFactoryPassword, seconds(10)), std::optional<std::string>("1"));
  EXPECT_FALSE(fifth->connection().closed());
}

TEST_F(TlibServer, MediaStartSendsTheChosenStream) {
  struct Case {
    // An absent value leaves the StreamID item out altogether, which must choose the main stream
    // just as the unknown "7" does.
    std::optional<const char *> stream_id;
    char fill;
    int channel;
  } cases[] = {{"0", 'M', 0}, {"1", 'S', 1}, {"7", 'M', 0}, {std::nullopt, 'M', 0}};
  Feeder feed(*this);
  for (const Case &c : cases) {
    auto t = logged_in_tool();
    Frames frames;
    frames.attach(*t);
    FactoryMessage start{8, {{"Command", "Start"}, {"Type", "Video"}}};
    if (c.stream_id) start.add("StreamID", *c.stream_id);
    ASSERT_TRUE(t->connection().send(start));
    ASSERT_TRUE(pump_until(*t, [&] { return frames.count(false) >= 3; }, seconds(10))) << c.fill;
    // Held until the row ends, because f refers into the vector and a frame arriving meanwhile
    // could move its storage.
    std::lock_guard<std::mutex> l(frames.lock);
    const MediaFrame &f = frames.video.back();
    // The fill byte tells the streams apart: 1000 times 'S' can only have come from the sub-stream
    // ring.
    EXPECT_EQ(f.bytes, std::string(1000, c.fill));
    EXPECT_EQ(f.media, 1u);
    EXPECT_EQ(f.length, 1000u);
    EXPECT_EQ(f.rate, 25u);
    EXPECT_EQ(f.pts_ms, 40u);
    EXPECT_EQ(f.codec, 12u);
    EXPECT_TRUE(f.kind == 1 || f.kind == 2);
    EXPECT_TRUE(frames.audio.empty()) << "video only";
    // The latest entry must name the chosen stream's channel; earlier entries may stem from
    // earlier rows.
    EXPECT_EQ(idr_channels().back(), c.channel);
  }
}

TEST_F(TlibServer, AudioStartWaitsForTheVideoStartAndStopEndsBoth) {
  Feeder feed(*this);
  auto t = logged_in_tool();
  Frames frames;
  frames.attach(*t);
  ASSERT_TRUE(t->media("Start", "Audio"));
  t->pump(milliseconds(1500));
  EXPECT_EQ(frames.count(false) + frames.count(true), 0u);

  ASSERT_TRUE(t->media("Start", "Video"));
  // Audio arrives without being asked for again, so the earlier audio start was remembered until
  // the video start.
  ASSERT_TRUE(pump_until(*t, [&] { return frames.count(false) > 2 && frames.count(true) > 2; }, seconds(10)));
  {
    // The inner block releases the lock before the next pump, as the media callback needs it to
    // store a frame.
    std::lock_guard<std::mutex> l(frames.lock);
    const MediaFrame &a = frames.audio.back();
    EXPECT_EQ(a.bytes, std::string(320, 'A'));
    EXPECT_EQ(a.kind, 50u);
    EXPECT_EQ(a.media, 2u);
    EXPECT_EQ(a.codec, 52u);
    EXPECT_EQ(a.rate, 8000u);
  }

  ASSERT_TRUE(t->media("Stop", "Audio"));
  // Frames already under way get 3 seconds to drain and are thrown away; the second that follows
  // must then stay empty although the feeder keeps filling the rings.
  t->pump(milliseconds(3000));
  frames.clear();
  t->pump(milliseconds(1000));
  EXPECT_EQ(frames.count(false) + frames.count(true), 0u) << "a stop of the audio stops the video too";
}

TEST_F(TlibServer, FrameLargerThanTheFirstBufferArrivesWhole) {
  Feeder feed(*this, 70000);
  auto t = logged_in_tool();
  Frames frames;
  frames.attach(*t);
  ASSERT_TRUE(t->media("Start", "Video", 0));
  // A second frame shows that the stream is still in step after the first large one.
  ASSERT_TRUE(pump_until(*t, [&] { return frames.count(false) >= 2; }, seconds(10)));
  std::lock_guard<std::mutex> l(frames.lock);
  // Checks each frame received, the first included, since that is the one for which the buffer has
  // to grow.
  for (const MediaFrame &f : frames.video) {
    EXPECT_EQ(f.length, 70000u);
    EXPECT_EQ(f.bytes, std::string(70000, 'M'));
  }
}

TEST_F(TlibServer, AlarmNoticesGoToTheLastLoggedInTool) {
  // The order of these two logins decides the outcome: notices follow the later one.
  auto first = logged_in_tool();
  auto last = logged_in_tool();
  struct Case {
    int type;
    const char *ret;
  } cases[] = {{ALARM_EVENT_MOTION, "10"},    {ALARM_EVENT_SOUND, "1"},   {ALARM_EVENT_PERSON, "11"},
               {ALARM_EVENT_INTRUSION, "11"}, {ALARM_EVENT_BUTTON, "12"}, {2048, "13"}};
  for (const Case &c : cases) {
    // A PIR event sends nothing: the notice that comes is the next event's.
    push_alarm(ALARM_EVENT_PIR);
    push_alarm(c.type);
    auto notice = last->alarm(seconds(10));
    ASSERT_TRUE(notice) << c.type;
    EXPECT_EQ(notice->get("Ret"), c.ret) << c.type;
    // Comparing the encoded text fixes the order of the items as well and leaves no room for an
    // additional one.
    EXPECT_EQ(encode(*notice), encode({11, {{"Command_Param", "5027"}, {"Ret", c.ret}}})) << "no Client item";
  }
  EXPECT_TRUE(log->contains("]unkown alarm_type 32"));
  first->pump(milliseconds(500));
  EXPECT_TRUE(first->take_kept().empty());

  // Once the last tool has gone, nobody gets notices.
  last->connection().close();
  // The server notices the closed connection in its own time, so the call is repeated until it
  // reports -1.
  ASSERT_TRUE(wait_until([&] { return facture_Tlib_Send_Alarm_Msg(ALARM_EVENT_MOTION) == -1; }, seconds(10)));
}

std::atomic<int> g_seen{0};
// The bus is given this plain function, which has no object to count in, hence the global. It may
// run on another thread than the test, hence the atomic.
void count_event(int, int, uint32_t, int) { ++g_seen; }

TEST_F(TlibServer, ToolThatReadsNothingHoldsUpNeitherTheAlarmBusNorOtherTools) {
  Feeder feed(*this, 60000);
  auto stalled = logged_in_tool();
  ASSERT_TRUE(stalled->media("Start", "Video", 0));
  // Its socket fills up with frames it never reads.
  std::this_thread::sleep_for(seconds(2));
  // Registered only after the tool has stalled, so the count covers just the 40 events pushed
  // below.
  ASSERT_EQ(alarm_event_callback_register(count_event, "counter", ALARM_FILTER_ALL), 0);
  for (int i = 0; i < 40; ++i) {
    push_alarm(ALARM_EVENT_MOTION);
    std::this_thread::sleep_for(milliseconds(30));
  }
  // An event lost or held up behind the stalled tool would leave the count below 40.
  EXPECT_TRUE(wait_until([] { return g_seen.load() == 40; }, seconds(10)));
  auto other = tool();
  EXPECT_EQ(other->login(kFactoryPassword, seconds(10)), std::optional<std::string>("1"));
}

TEST_F(TlibServer, SecretsNeverReachTheLog) {
  auto t = logged_in_tool();
  // The values to be hidden share one piece of text, so a single search of the log covers all four
  // requests.
  const std::vector<camd::factory::FactoryItem> requests[] = {
      {{"Command_Param", "5010"}, {"WifiListInfo", "home@s3cretWifi"}},
      {{"Command_Param", "5047"}, {"ApInfo", "ap@s3cretAp"}},
      {{"Command_Param", "9999"}, {"Password", "s3cretPass"}},
      {{"Command_Param", "9999"}, {"", "s3cretEmptyName"}},
  };
  for (const auto &items : requests) ASSERT_TRUE(t->connection().send(FactoryMessage{10, items}));
  // All four must have been handled before the log is searched; otherwise a text could be absent
  // merely because it was not written yet.
  ASSERT_TRUE(wait_until([&] { return log->count("]in cmd PROTOCOL_TRANSFER") == 4; }, seconds(20)));
  EXPECT_FALSE(log->contains(kFactoryPassword));
  EXPECT_FALSE(log->contains("s3cret"));
  EXPECT_TRUE(log->contains("WifiListInfo***"));
  // A request 10 starts with 01000010. Finding that start shows that messages are logged at all,
  // which gives the two absences above their meaning.
  EXPECT_TRUE(log->contains("msg=0100001"));
}

TEST_F(TlibServer, CommandLineToolShowsTheAnswersAndSavesTheStream) {
  const char *bin_dir = std::getenv("CAMD_BINARY_DIR");
  ASSERT_NE(bin_dir, nullptr);
  // Hides the fixture's tool() inside this test; here the client runs as a separate program.
  std::string tool = std::string(bin_dir) + "/bin/factory_client";
  std::string out = camd::test::command_output(tool + " send 2001 Password=" + kFactoryPassword + " 2>&1");
  EXPECT_NE(out.find("login: Ret = 1 (accepted)"), std::string::npos) << out;
  EXPECT_NE(out.find("command 2002\n  Ret = 1"), std::string::npos) << out;
  out = camd::test::command_output(tool + " -w kovrin585 login 2>&1");
  EXPECT_NE(out.find("login: Ret = 10 (refused)"), std::string::npos) << out;
  out = camd::test::command_output(tool + " request 9999 2>&1");
  EXPECT_NE(out.find("no reply"), std::string::npos) << out;

  Feeder feed(*this);
  // The program runs outside the device root, so it needs the host's path, while root.read() takes
  // the path within the root.
  std::string video = root.host("/tmp/video.h264");
  out = camd::test::command_output(tool + " media -t Video -d 2 -o " + video + " -a " + root.host("/tmp/audio.raw") +
                                   " 2>&1");
  std::string saved = root.read("/tmp/video.h264");
  // At least one whole frame of 1000 bytes. The check below needs this one, as an empty file would
  // pass it.
  EXPECT_GE(saved.size(), 1000u) << out;
  // Nothing but 'M' means that frame heads were stripped and no sub-stream or audio data got into
  // the file.
  EXPECT_EQ(saved.find_first_not_of('M'), std::string::npos);
}

}  // namespace
