// The factory tool for people: logs in to a camera's factory command server
// and runs one action, printing what the camera answers.
//
//   factory_client [-h HOST] [-p PORT] [-w PASSWORD] ACTION ...
//     login                           log in and show the answer
//     request N [NAME=VALUE ...]      transfer request N (NAME=@FILE takes the
//            [-c CLIENT]              value from a file); shows the reply
//     send CMD [NAME=VALUE ...]       any command number; shows what comes
//                                     back within two seconds
//     media [-s STREAM] [-t TYPE]     receives the stream (TYPE Video, Audio or
//           [-d SECONDS] [-o VIDEO]   All) and saves video and audio as they
//           [-a AUDIO]                come (raw H.264/H.265 and raw audio)
//     alarms [-d SECONDS]             shows alarm notices as they come
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "factory_client.h"

using namespace camd::factory;

namespace {

struct Options {
  std::string host = "127.0.0.1";
  int port = kFactoryPort;
  std::string password = "kovrin584";
  std::string client;
  int stream = 0;
  std::string type = "All";
  int seconds = 10;
  std::string video_out = "factory_video.h264";
  std::string audio_out = "factory_audio.raw";
  std::vector<std::string> args;  // the action and its words
};

int usage() {
  std::fprintf(stderr,
               "usage: factory_client [-h HOST] [-p PORT] [-w PASSWORD] ACTION ...\n"
               "  login | request N [NAME=VALUE|NAME=@FILE ...] [-c CLIENT] | send CMD [NAME=VALUE ...]\n"
               "  media [-s STREAM] [-t Video|Audio|All] [-d SECONDS] [-o VIDEO] [-a AUDIO] | alarms [-d SECONDS]\n");
  return 2;
}

bool parse(int argc, char **argv, Options &o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&](std::string &out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "-h") {
      if (!next(o.host)) return false;
    } else if (a == "-p" || a == "-s" || a == "-d") {
      if (!next(v)) return false;
      (a == "-p" ? o.port : a == "-s" ? o.stream : o.seconds) = std::atoi(v.c_str());
    } else if (a == "-w") {
      if (!next(o.password)) return false;
    } else if (a == "-c") {
      if (!next(o.client)) return false;
    } else if (a == "-t") {
      if (!next(o.type)) return false;
    } else if (a == "-o") {
      if (!next(o.video_out)) return false;
    } else if (a == "-a") {
      if (!next(o.audio_out)) return false;
    } else {
      o.args.push_back(a);
    }
  }
  return !o.args.empty();
}

// NAME=VALUE words; NAME=@FILE reads the value from a file.
bool items_of(const std::vector<std::string> &words, size_t from, std::vector<FactoryItem> &out) {
  for (size_t i = from; i < words.size(); ++i) {
    size_t eq = words[i].find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "not NAME=VALUE: %s\n", words[i].c_str());
      return false;
    }
    std::string value = words[i].substr(eq + 1);
    if (!value.empty() && value[0] == '@') {
      std::ifstream f(value.substr(1), std::ios::binary);
      if (!f) {
        std::fprintf(stderr, "cannot read %s\n", value.c_str() + 1);
        return false;
      }
      value.assign(std::istreambuf_iterator<char>(f), {});
    }
    out.push_back({words[i].substr(0, eq), value});
  }
  return true;
}

int run_media(FactoryClient &c, const Options &o) {
  std::ofstream video(o.video_out, std::ios::binary);
  std::ofstream audio(o.audio_out, std::ios::binary);
  long frames[2] = {0, 0};
  c.on_media([&](const MediaFrame &f) {
    (f.audio ? audio : video).write(f.bytes.data(), std::streamsize(f.bytes.size()));
    ++frames[f.audio ? 1 : 0];
  });
  if (!c.media("Start", o.type, o.stream)) return 1;
  for (int s = 0; s < o.seconds && !c.connection().closed(); ++s) {
    c.pump(Millis(1000));
    std::printf("%ds: %ld video frames, %ld audio frames\n", s + 1, frames[0], frames[1]);
    std::fflush(stdout);
  }
  c.media("Stop", "All");
  std::printf("video in %s, audio in %s\n", o.video_out.c_str(), o.audio_out.c_str());
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  if (!parse(argc, argv, o)) return usage();
  FactoryClient c;
  if (!c.connect(o.host, o.port)) {
    std::fprintf(stderr, "cannot connect to %s:%d\n", o.host.c_str(), o.port);
    return 1;
  }
  std::optional<std::string> ret = c.login(o.password);
  if (!ret) {
    std::fprintf(stderr, "no answer to the login\n");
    return 1;
  }
  std::printf("login: Ret = %s (%s)\n", ret->c_str(), *ret == "1" ? "accepted" : "refused");
  if (*ret != "1") return 1;

  const std::string &action = o.args[0];
  std::vector<FactoryItem> items;
  if (action == "login") return 0;
  if (action == "request" || action == "send") {
    if (o.args.size() < 2 || !items_of(o.args, 2, items)) return usage();
    int number = std::atoi(o.args[1].c_str());
    if (action == "request") {
      auto reply = c.request(number, items, o.client);
      if (!reply) {
        std::printf("no reply\n");
        return 1;
      }
      std::printf("%s", describe(*reply).c_str());
      return 0;
    }
    if (!c.connection().send(FactoryMessage{number, items})) return 1;
    c.pump(Millis(2000));
    for (const FactoryMessage &m : c.take_kept()) std::printf("%s", describe(m).c_str());
    return 0;
  }
  if (action == "media") return run_media(c, o);
  if (action == "alarms") {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(o.seconds);
    while (std::chrono::steady_clock::now() < end && !c.connection().closed()) {
      if (auto a = c.alarm(Millis(500))) std::printf("alarm: Ret = %s\n", a->get("Ret").c_str()), std::fflush(stdout);
    }
    return 0;
  }
  return usage();
}
