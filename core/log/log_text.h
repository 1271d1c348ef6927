#pragma once
// The text of a log line. A line holds text from outside the camera (names,
// identities and values sent by tools and peers, file names, network names);
// none of it may start a line of its own, move the terminal's cursor or change
// its colours. So every byte that is not shown as itself is written visibly:
// "\n", "\r" and "\t" by name, any other as "\xNN" (two upper-case hexadecimal
// digits). UTF-8 text of visible characters stays as it is; control and
// layout characters written in UTF-8 (C1 controls, line and paragraph
// separators, direction overrides) and bytes that are not UTF-8 are escaped
// byte by byte. Cleaning text that was cleaned already changes nothing.
#include <cstdarg>
#include <string>
#include <string_view>

namespace camd::log {

// Appends text to out, cleaned.
void clean_append(std::string &out, std::string_view text);
// text, cleaned.
std::string clean(std::string_view text);

// Expands a printf format with its arguments as vsnprintf does, except that
// the text of every conversion is cleaned; the format's own characters (the
// caller's newline at the end, for example) are kept as written. "%n" writes
// nothing; "%m" is the text of saved_errno. Positional arguments ("%1$s") are
// not supported: the rest of the format is then kept as written.
std::string expand_clean(const char *format, va_list ap, int saved_errno);

}  // namespace camd::log
