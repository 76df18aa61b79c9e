// A scanner for plain JSON text, the kind nearly every case line is: text of
// printable ASCII with no escape but the one-letter ones (\t, \"), whole
// numbers that fit 64 bits, reals that a double holds.  It hands its events
// to a handler of the JSON library's event interface (taking the text of a
// key, a string or a real as a std::string_view), the same events with the
// same values as the library's parser would hand it, at a fraction of the
// library's cost per byte.
//
// At the first thing that is not plain (a \u escape, a byte beyond ASCII, a
// whole number beyond 64 bits, a real beyond a double, text that is not
// JSON) it stops and says so, and the text is left to the library.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace host {

enum class PlainScan {
  taken,      // the whole text, every event accepted
  refused,    // the handler refused an event
  not_plain,  // something the scanner leaves to the library
};

template <typename Events>
class PlainJsonScanner {
 public:
  PlainJsonScanner(std::string_view text, Events& events)
      : at_(text.data()), end_(text.data() + text.size()), events_(events) {}

  PlainScan scan() {
    enum class Next { value, key, after_value };
    Next next = Next::value;
    for (;;) {
      skip_blanks();
      if (next == Next::after_value && depth_ == 0) return at_ == end_ ? PlainScan::taken : PlainScan::not_plain;
      if (at_ == end_) return PlainScan::not_plain;
      bool accepted = true;
      switch (next) {
        case Next::key: {
          std::string_view name;
          if (*at_ != '"' || !read_text(name)) return PlainScan::not_plain;
          accepted = events_.key(name);
          skip_blanks();
          if (at_ == end_ || *at_ != ':') return PlainScan::not_plain;
          ++at_;
          next = Next::value;
          break;
        }
        case Next::value:
          if (*at_ == '{' || *at_ == '[') {
            const bool object = *at_ == '{';
            if (depth_ == most_depth) return PlainScan::not_plain;
            object_at_[depth_++] = object;
            ++at_;
            accepted = object ? events_.start_object(unknown_size) : events_.start_array(unknown_size);
            skip_blanks();
            if (at_ != end_ && *at_ == (object ? '}' : ']')) {
              accepted = accepted && close();
              next = Next::after_value;
            } else {
              next = object ? Next::key : Next::value;
            }
          } else {
            const PlainScan scalar = read_scalar();
            if (scalar != PlainScan::taken) return scalar;
            next = Next::after_value;
          }
          break;
        case Next::after_value:
          if (*at_ == ',') {
            ++at_;
            next = object_at_[depth_ - 1] ? Next::key : Next::value;
          } else if (*at_ == (object_at_[depth_ - 1] ? '}' : ']')) {
            accepted = close();
          } else {
            return PlainScan::not_plain;
          }
          break;
      }
      if (!accepted) return PlainScan::refused;
    }
  }

 private:
  // Deeper nesting than a case ever has is left to the library.
  static constexpr std::size_t most_depth = 32;
  // The library's parser passes this size for an object or array it has not read yet.
  static constexpr std::size_t unknown_size = static_cast<std::size_t>(-1);
  // The longest real read here; a longer one is left to the library.
  static constexpr std::size_t longest_real = 63;

  static bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

  void skip_blanks() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }

  // The closing bracket of the innermost object or array.
  bool close() {
    ++at_;
    return object_at_[--depth_] ? events_.end_object() : events_.end_array();
  }

  // Text from the opening quote to the closing one; false when it holds
  // anything but printable ASCII and the one-letter escapes.  Text with no
  // escape is a view of the input; other text is decoded into text_.
  bool read_text(std::string_view& text) {
    const char* start = ++at_;
    while (at_ != end_ && *at_ != '"' && *at_ != '\\') {
      if (!printable(*at_)) return false;
      ++at_;
    }
    if (at_ == end_) return false;
    if (*at_ == '"') {
      text = std::string_view(start, static_cast<std::size_t>(at_++ - start));
      return true;
    }
    text_.assign(start, at_);
    while (at_ != end_ && *at_ != '"') {
      if (*at_ == '\\') {
        if (++at_ == end_) return false;
        const char decoded = unescaped(*at_);
        if (decoded == '\0') return false;
        text_ += decoded;
      } else {
        if (!printable(*at_)) return false;
        text_ += *at_;
      }
      ++at_;
    }
    if (at_ == end_) return false;
    ++at_;
    text = text_;
    return true;
  }

  static bool printable(char ch) { return ch >= 0x20 && ch <= 0x7e; }

  // The character a one-letter escape stands for, as the library decodes it;
  // NUL for \u, left to the library, and for what is no escape.
  static char unescaped(char letter) {
    switch (letter) {
      case '"': return '"';
      case '\\': return '\\';
      case '/': return '/';
      case 'b': return '\b';
      case 'f': return '\f';
      case 'n': return '\n';
      case 'r': return '\r';
      case 't': return '\t';
      default: return '\0';
    }
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  PlainScan read_scalar() {
    bool accepted;
    switch (*at_) {
      case '"': {
        std::string_view text;
        if (!read_text(text)) return PlainScan::not_plain;
        accepted = events_.string(text);
        break;
      }
      case 'n':
        if (!literal("null")) return PlainScan::not_plain;
        accepted = events_.null();
        break;
      case 't':
      case 'f': {
        const bool value = *at_ == 't';
        if (!literal(value ? "true" : "false")) return PlainScan::not_plain;
        accepted = events_.boolean(value);
        break;
      }
      default: return read_number();
    }
    return accepted ? PlainScan::taken : PlainScan::refused;
  }

  // A number as the library reads one: a whole number without a sign is
  // unsigned, with a minus sign signed, and any other a real converted by
  // strtod; a whole number beyond 64 bits, which the library would take for
  // a real, is left to it.
  PlainScan read_number() {
    const char* start = at_;
    if (*at_ == '-') ++at_;
    if (at_ == end_ || !is_digit(*at_)) return PlainScan::not_plain;
    if (*at_ == '0') {
      ++at_;
    } else {
      while (at_ != end_ && is_digit(*at_)) ++at_;
    }
    bool whole = true;
    if (at_ != end_ && *at_ == '.') {
      ++at_;
      if (!digits()) return PlainScan::not_plain;
      whole = false;
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      ++at_;
      if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (!digits()) return PlainScan::not_plain;
      whole = false;
    }
    bool accepted;
    if (whole && *start == '-') {
      std::int64_t value = 0;
      if (std::from_chars(start, at_, value).ec != std::errc()) return PlainScan::not_plain;
      accepted = events_.number_integer(value);
    } else if (whole) {
      std::uint64_t value = 0;
      if (std::from_chars(start, at_, value).ec != std::errc()) return PlainScan::not_plain;
      accepted = events_.number_unsigned(value);
    } else {
      const std::string_view token(start, static_cast<std::size_t>(at_ - start));
      if (token.size() > longest_real) return PlainScan::not_plain;
      char terminated[longest_real + 1];
      token.copy(terminated, token.size());
      terminated[token.size()] = '\0';
      const double value = std::strtod(terminated, nullptr);
      if (!std::isfinite(value)) return PlainScan::not_plain;
      accepted = events_.number_float(value, token);
    }
    return accepted ? PlainScan::taken : PlainScan::refused;
  }

  bool digits() {
    const char* start = at_;
    while (at_ != end_ && is_digit(*at_)) ++at_;
    return at_ != start;
  }

  const char* at_;
  const char* end_;
  Events& events_;
  std::string text_;  // the last text read with an escape; its storage is reused
  bool object_at_[most_depth] = {};
  std::size_t depth_ = 0;
};

}  // namespace host
