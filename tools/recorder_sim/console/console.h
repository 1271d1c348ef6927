#pragma once
// The recorder simulator's command console: a table of named commands that
// each command group fills (one file per group, see command_groups.h), fed
// line by line from standard input, the control pipe or a script.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "recorder.h"
#include "rf_master.h"

namespace camd::recsim {

// What a command reaches: the master, the recorder on it, and the console's
// output (one line per call).
struct ConsoleContext {
  RfMaster &master;
  Recorder &recorder;
  std::function<void(const std::string &)> say;
};

// The words of a command line after the command's name.
using Args = std::vector<std::string>;

enum class LineResult { kDone, kQuit, kUnknown, kBadArguments };

class Console {
 public:
  // args: the words after the command's name. False when they are wrong
  // (the console then prints the command's usage).
  using Handler = std::function<bool(ConsoleContext &, const Args &args)>;

  explicit Console(ConsoleContext ctx);

  // Adds a command; a name that is already taken is a programming error and
  // throws std::logic_error. usage: the arguments ("ID [HEX]"); help: one line.
  void add(const std::string &name, const std::string &usage, const std::string &help, Handler handler);
  bool has(const std::string &name) const { return commands_.count(name) != 0; }

  // Runs one line: blank lines and lines starting with '#' do nothing;
  // "quit" ends; "help" lists the commands.
  LineResult run(const std::string &line);
  // One line per command: "name usage  help".
  std::vector<std::string> help_lines() const;
  ConsoleContext &context() { return ctx_; }

 private:
  struct Command {
    std::string usage, help;
    Handler handler;
  };
  ConsoleContext ctx_;
  std::map<std::string, Command> commands_;
};

// The words of a line, split at white space.
std::vector<std::string> split_words(const std::string &line);

}  // namespace camd::recsim
