#pragma once
// Reading a factory message in a test: its command and its items in order.
#include <string>
#include <utility>
#include <vector>

#include "proto_msg.h"

namespace factory_test {

using Items = std::vector<std::pair<std::string, std::string>>;

// A request: command 10 with "Command_Param" = sub_command and the items.
std::string transfer_request(int sub_command, const Items &items);

// The items of a whole message (head and body), in order; an item that runs
// past the body ends the list.
Items items_of(const char *message, int len);
int command_of(const char *message);
// The item names in order.
std::vector<std::string> names_of(const Items &items);
// The value of the first item called name ("(none)" when there is none).
std::string value_of(const Items &items, const std::string &name);

}  // namespace factory_test
