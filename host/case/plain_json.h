// A quick reader of plain JSON text that hands its values to a handler of
// the JSON library's event interface (null, boolean, number_integer,
// number_unsigned, number_float, string, key, start_object, end_object,
// start_array, end_array), as the library's own parser would hand them.
//
// A case line is read one byte at a time by the library's lexer, which
// copies every string and number into a buffer of its own: most of the time
// the case reader takes.  This reader finds a string's end with one scan and
// hands a view of the text itself, copying only a string with an escape.
//
// For text it reads to the end it delivers exactly the events the library's
// parser delivers, in their order, with the same values.  It reads less than
// the library does: an escape \u, an integer that does not fit 64 bits (which
// the library turns into a real), a real beyond a double's range either way
// (too large, or too small to be told from zero), deeper nesting than it keeps,
// and any text that is not JSON stop it, and the text is then the library's
// to read.  The events delivered before it stops are the ones the library
// delivers first.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "outside/runtime/quoted_text.h"

namespace host {

enum class PlainJsonScan {
  read,      // the whole text, every event accepted
  refused,   // the handler refused an event (the library's parser meets it too)
  not_plain  // stopped before the end: the library must read the text
};

namespace plain_json {

inline bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }
inline bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

}  // namespace plain_json

template <typename Handler>
class PlainJsonReader {
 public:
  PlainJsonReader(std::string_view text, Handler& handler)
      : at_(text.data()), end_(text.data() + text.size()), handler_(handler) {}

  PlainJsonScan scan() {
    // The library skips a byte order mark at the very start.
    if (end_ - at_ >= 3 && std::string_view(at_, 3) == "\xEF\xBB\xBF") at_ += 3;
    bool in_object[most_depth];
    std::size_t depth = 0;
    bool value_next = true;  // false: a value has just ended
    for (;;) {
      skip_blanks();
      if (value_next) {
        if (at_ == end_) return PlainJsonScan::not_plain;
        const char ch = *at_;
        if (ch != '{' && ch != '[') {
          if (const PlainJsonScan s = scalar(); s != PlainJsonScan::read) return s;
          value_next = false;
          continue;
        }
        ++at_;
        const bool object = ch == '{';
        if (depth == most_depth) return PlainJsonScan::not_plain;
        if (!(object ? handler_.start_object(unknown_size) : handler_.start_array(unknown_size)))
          return PlainJsonScan::refused;
        skip_blanks();
        if (at_ != end_ && *at_ == (object ? '}' : ']')) {
          ++at_;
          if (!(object ? handler_.end_object() : handler_.end_array())) return PlainJsonScan::refused;
          value_next = false;
          continue;
        }
        in_object[depth++] = object;
        if (object)
          if (const PlainJsonScan s = key(); s != PlainJsonScan::read) return s;
        continue;
      }
      if (depth == 0) return at_ == end_ ? PlainJsonScan::read : PlainJsonScan::not_plain;
      if (at_ == end_) return PlainJsonScan::not_plain;
      const char ch = *at_++;
      const bool object = in_object[depth - 1];
      if (ch == ',') {
        value_next = true;
        if (object) {
          skip_blanks();
          if (const PlainJsonScan s = key(); s != PlainJsonScan::read) return s;
        }
      } else if (ch == (object ? '}' : ']')) {
        --depth;
        if (!(object ? handler_.end_object() : handler_.end_array())) return PlainJsonScan::refused;
      } else {
        return PlainJsonScan::not_plain;
      }
    }
  }

 private:
  // A case nests three deep; deeper text is left to the library.
  static constexpr std::size_t most_depth = 16;
  static constexpr std::size_t unknown_size = static_cast<std::size_t>(-1);

  void skip_blanks() {
    while (at_ != end_ && plain_json::is_blank(*at_)) ++at_;
  }

  // A member's name and the colon after it (the library hands the name
  // before it looks for the colon).
  PlainJsonScan key() {
    if (at_ == end_ || *at_ != '"') return PlainJsonScan::not_plain;
    std::string_view name;
    if (!string_text(name)) return PlainJsonScan::not_plain;
    if (!handler_.key(name)) return PlainJsonScan::refused;
    skip_blanks();
    if (at_ == end_ || *at_ != ':') return PlainJsonScan::not_plain;
    ++at_;
    return PlainJsonScan::read;
  }

  PlainJsonScan scalar() {
    const char ch = *at_;
    bool accepted = false;
    if (ch == '"') {
      std::string_view text;
      if (!string_text(text)) return PlainJsonScan::not_plain;
      accepted = handler_.string(text);
    } else if (ch == '-' || plain_json::is_digit(ch)) {
      return number();
    } else if (literal("null")) {
      accepted = handler_.null();
    } else if (literal("true")) {
      accepted = handler_.boolean(true);
    } else if (literal("false")) {
      accepted = handler_.boolean(false);
    } else {
      return PlainJsonScan::not_plain;
    }
    return accepted ? PlainJsonScan::read : PlainJsonScan::refused;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // The string at the quote `at_` points to: a view of the text, or of
  // buffer_ when it holds an escape.
  bool string_text(std::string_view& text) {
    const char* run = ++at_;  // the bytes not yet copied to buffer_
    bool escaped = false;
    for (;;) {
      if (at_ == end_) return false;
      const auto byte = static_cast<unsigned char>(*at_);
      if (byte == '"') break;
      if (byte < 0x20) return false;  // a control character must be escaped
      if (byte >= 0x80) {
        const std::size_t length = outside::utf8_character_length(std::string_view(at_, end_ - at_));
        if (length == 0) return false;
        at_ += length;
        continue;
      }
      if (byte != '\\') {
        ++at_;
        continue;
      }
      if (!escaped) buffer_.clear();
      escaped = true;
      buffer_.append(run, at_);
      if (++at_ == end_) return false;
      switch (*at_) {
        case '"': buffer_ += '"'; break;
        case '\\': buffer_ += '\\'; break;
        case '/': buffer_ += '/'; break;
        case 'b': buffer_ += '\b'; break;
        case 'f': buffer_ += '\f'; break;
        case 'n': buffer_ += '\n'; break;
        case 'r': buffer_ += '\r'; break;
        case 't': buffer_ += '\t'; break;
        default: return false;  // \u, or no escape at all
      }
      run = ++at_;
    }
    if (escaped) {
      buffer_.append(run, at_);
      text = buffer_;
    } else {
      text = std::string_view(run, static_cast<std::size_t>(at_ - run));
    }
    ++at_;
    return true;
  }

  // A number as the library takes it: with neither fraction nor exponent a
  // whole number (signed when it has a minus), else a real.
  PlainJsonScan number() {
    const char* start = at_;
    const bool negative = *at_ == '-';
    if (negative) ++at_;
    if (at_ == end_ || !plain_json::is_digit(*at_)) return PlainJsonScan::not_plain;
    if (*at_ == '0')
      ++at_;
    else
      digits();
    bool whole = true;
    if (at_ != end_ && *at_ == '.') {
      whole = false;
      ++at_;
      if (!digits()) return PlainJsonScan::not_plain;
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      whole = false;
      ++at_;
      if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (!digits()) return PlainJsonScan::not_plain;
    }
    bool accepted = false;
    if (whole && negative) {
      std::int64_t n = 0;
      if (std::from_chars(start, at_, n).ec != std::errc()) return PlainJsonScan::not_plain;
      accepted = handler_.number_integer(n);
    } else if (whole) {
      std::uint64_t n = 0;
      if (std::from_chars(start, at_, n).ec != std::errc()) return PlainJsonScan::not_plain;
      accepted = handler_.number_unsigned(n);
    } else {
      // Correctly rounded, as the C library's strtod the library calls.
      double d = 0;
      const std::from_chars_result r = std::from_chars(start, at_, d);
      if (r.ec != std::errc() || r.ptr != at_ || !std::isfinite(d)) return PlainJsonScan::not_plain;
      accepted = handler_.number_float(d, std::string_view(start, static_cast<std::size_t>(at_ - start)));
    }
    return accepted ? PlainJsonScan::read : PlainJsonScan::refused;
  }

  // Skips a run of digits; false when there is none.
  bool digits() {
    const char* first = at_;
    while (at_ != end_ && plain_json::is_digit(*at_)) ++at_;
    return at_ != first;
  }

  const char* at_;
  const char* end_;
  Handler& handler_;
  std::string buffer_;  // a string with an escape, decoded
};

}  // namespace host
