// The expansion of a log call: the format's own text as written, the text of
// each conversion cleaned. Each conversion is formatted on its own by
// snprintf with its own directive ("%-8.*s"), so flags, widths and
// precisions mean what they mean to printf.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <sys/types.h>

#include "log_text.h"

namespace camd::log {

namespace {

enum class Length { kNone, kChar, kShort, kLong, kLongLong, kMax, kSize, kPtrdiff, kLongDouble };

// One conversion: its directive text ("%-8.*s") and the width and
// precision taken from the arguments for "*".
struct Spec {
  // The stars stay in the text, and their values are kept in the order read, width before
  // precision. "%-8.*s" called with precision 3 gives star_count 1 and stars[0] = 3.
  std::string text;
  int star_count = 0;
  int stars[2] = {0, 0};
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// Runs the directive at most twice. snprintf returns the full length even when the buffer is too
// small, so 127 characters still fit in small beside the terminator, while 128 cause a second run
// into 129 bytes, cut back to 128 afterwards. The type T has to be the one the directive names,
// since snprintf cannot check it.
template <typename T>
std::string format_one(const Spec &s, T value) {
  const char *f = s.text.c_str();
  char small[128];
  auto run = [&](char *buf, size_t size) {
    switch (s.star_count) {
      case 0: return std::snprintf(buf, size, f, value);
      case 1: return std::snprintf(buf, size, f, s.stars[0], value);
      default: return std::snprintf(buf, size, f, s.stars[0], s.stars[1], value);
    }
  };
  int n = run(small, sizeof small);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string big(static_cast<size_t>(n) + 1, '\0');
  run(big.data(), big.size());
  big.resize(static_cast<size_t>(n));
  return big;
}
#pragma GCC diagnostic pop

// The text of an error number from either form of strerror_r.
[[maybe_unused]] const char *error_text(int rc, const char *buf) { return rc == 0 ? buf : "Unknown error"; }
[[maybe_unused]] const char *error_text(const char *text, const char *) { return text; }

}  // namespace

// Walks the format once and takes arguments strictly in order. Each directive must consume exactly
// what the caller passed for it, or every later argument would be misread; that is why a directive
// that is not understood ends the expansion instead of being skipped.
std::string expand_clean(const char *format, va_list ap_in, int saved_errno) {
  std::string out;
  if (format == nullptr) return out;
  va_list ap;
  // Works on a copy, so the caller's list is not advanced by the reads below.
  va_copy(ap, ap_in);
  const char *p = format;
  while (*p != '\0') {
    if (*p != '%') {
      out.push_back(*p++);
      continue;
    }
    const char *start = p++;
    if (*p == '%') {
      out.push_back('%');
      ++p;
      continue;
    }
    Spec s;
    while (*p != '\0' && std::strchr("-+ #0'I", *p) != nullptr) ++p;
    // Numbered arguments such as "%2$s" may be used out of order, which va_arg cannot follow. The
    // digits are read as a width first, and the '$' behind them gives the form away.
    bool positional = false;
    auto number_or_star = [&] {
      if (*p == '*') {
        ++p;
        // Stored unchanged, so a negative width still left-aligns as printf defines it. It is
        // called once for the width and once for the precision, which bounds stars at two.
        s.stars[s.star_count++] = va_arg(ap, int);
        return;
      }
      while (*p >= '0' && *p <= '9') ++p;
      if (*p == '$') positional = true;
    };
    number_or_star();
    if (*p == '.') {
      ++p;
      number_or_star();
    }
    Length len = Length::kNone;
    switch (*p) {
      case 'h':
        len = p[1] == 'h' ? Length::kChar : Length::kShort;
        p += p[1] == 'h' ? 2 : 1;
        break;
      case 'l':
        len = p[1] == 'l' ? Length::kLongLong : Length::kLong;
        p += p[1] == 'l' ? 2 : 1;
        break;
      case 'q': len = Length::kLongLong, ++p; break;
      case 'j': len = Length::kMax, ++p; break;
      case 'z':
      case 'Z': len = Length::kSize, ++p; break;
      case 't': len = Length::kPtrdiff, ++p; break;
      case 'L': len = Length::kLongDouble, ++p; break;
      default: break;
    }
    const char conv = *p;
    if (positional || conv == '\0') {
      // Not a form this expansion knows: the rest stays as written.
      out.append(start);
      break;
    }
    ++p;
    // Holds everything from the '%' through the conversion letter, so format_one sees one complete
    // directive and none of the text after it.
    s.text.assign(start, p);
    std::string piece;
    switch (conv) {
      case 'd':
      case 'i':
        switch (len) {
          case Length::kLong: piece = format_one(s, va_arg(ap, long)); break;
          case Length::kLongLong: piece = format_one(s, va_arg(ap, long long)); break;
          case Length::kMax: piece = format_one(s, va_arg(ap, intmax_t)); break;
          case Length::kSize: piece = format_one(s, va_arg(ap, ssize_t)); break;
          case Length::kPtrdiff: piece = format_one(s, va_arg(ap, ptrdiff_t)); break;
          // Arguments of type char and short arrive promoted to int, so "%hhd" and "%hd" are read
          // here as well. The directive still carries its hh or h, and snprintf does the
          // narrowing: 300 with "%hhd" prints 44.
          default: piece = format_one(s, va_arg(ap, int)); break;
        }
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        switch (len) {
          case Length::kLong: piece = format_one(s, va_arg(ap, unsigned long)); break;
          case Length::kLongLong: piece = format_one(s, va_arg(ap, unsigned long long)); break;
          case Length::kMax: piece = format_one(s, va_arg(ap, uintmax_t)); break;
          case Length::kSize: piece = format_one(s, va_arg(ap, size_t)); break;
          case Length::kPtrdiff: piece = format_one(s, va_arg(ap, ptrdiff_t)); break;
          default: piece = format_one(s, va_arg(ap, unsigned)); break;
        }
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (len == Length::kLongDouble) {
          piece = format_one(s, va_arg(ap, long double));
        } else {
          piece = format_one(s, va_arg(ap, double));
        }
        break;
      case 'c':
        if (len == Length::kLong) {
          piece = format_one(s, va_arg(ap, wint_t));
        } else {
          piece = format_one(s, va_arg(ap, int));
        }
        break;
      case 'C': piece = format_one(s, va_arg(ap, wint_t)); break;
      case 's':
        if (len == Length::kLong) {
          piece = format_one(s, va_arg(ap, const wchar_t *));
        } else {
          piece = format_one(s, va_arg(ap, const char *));
        }
        break;
      case 'S': piece = format_one(s, va_arg(ap, const wchar_t *)); break;
      case 'p': piece = format_one(s, va_arg(ap, void *)); break;
      // Taking the pointer keeps the following arguments in step, while piece stays empty.
      case 'n': (void)va_arg(ap, void *); break;  // counts nothing into the caller's memory
      case 'm': {
        // Turns the directive into a string one, so flags and width still apply: "%-20m" becomes
        // "%-20s" with the error text as its value.
        s.text.back() = 's';
        char text[256];
        text[0] = '\0';
        // The return type of strerror_r differs between its two forms, and overload resolution
        // picks the matching error_text. The saved number is used because errno may have changed
        // since the log call.
        piece = format_one(s, error_text(strerror_r(saved_errno, text, sizeof text), text));
        break;
      }
      default:
        // An unknown conversion: its argument cannot be told, so the rest
        // stays as written.
        out.append(start);
        va_end(ap);
        return out;
    }
    // Only the converted text passes through here: for "a%s" with an argument holding a line feed,
    // the output gets a backslash and an n in its place. Cleaning comes after formatting, so
    // widths and precisions count the raw characters.
    clean_append(out, piece);
  }
  va_end(ap);
  return out;
}

}  // namespace camd::log
