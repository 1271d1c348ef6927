/*
 * Keeps a table of named handlers and runs text lines against it. Groups fill the table through
 * add; run then splits a line, answers "quit" and "help" itself and passes the remaining words to
 * the handler it finds. Handlers and console share one context, whose say callback carries the
 * console's replies.
 */
#include "console.h"

#include <sstream>
#include <stdexcept>

namespace camd::recsim {

std::vector<std::string> split_words(const std::string &line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

Console::Console(ConsoleContext ctx) : ctx_(std::move(ctx)) {}

void Console::add(const std::string &name, const std::string &usage, const std::string &help, Handler handler) {
  // "quit" and "help" are refused because run answers them before it looks at the table, so such a
  // command could never be reached.
  if (name.empty() || name == "quit" || name == "help" || commands_.count(name) != 0)
    throw std::logic_error("console command \"" + name + "\" added twice");
  commands_.emplace(name, Command{usage, help, std::move(handler)});
}

std::vector<std::string> Console::help_lines() const {
  std::vector<std::string> lines;
  // The map is ordered, so commands are listed by name, not in order of registration.
  for (const auto &[name, c] : commands_)
    lines.push_back(name + (c.usage.empty() ? "" : " " + c.usage) + "  " + c.help);
  lines.push_back("help  this list");
  lines.push_back("quit  end the simulator");
  return lines;
}

LineResult Console::run(const std::string &line) {
  std::vector<std::string> words = split_words(line);
  // Words from split_words are never empty, so looking at the first character is valid.
  if (words.empty() || words.front()[0] == '#') return LineResult::kDone;
  const std::string name = words.front();
  if (name == "quit") return LineResult::kQuit;
  if (name == "help") {
    for (const std::string &l : help_lines()) ctx_.say(l);
    return LineResult::kDone;
  }
  auto it = commands_.find(name);
  if (it == commands_.end()) {
    ctx_.say("unknown command: " + line + " (\"help\" lists them)");
    return LineResult::kUnknown;
  }
  words.erase(words.begin());
  if (!it->second.handler(ctx_, words)) {
    ctx_.say("usage: " + name + (it->second.usage.empty() ? "" : " " + it->second.usage));
    return LineResult::kBadArguments;
  }
  return LineResult::kDone;
}

}  // namespace camd::recsim
