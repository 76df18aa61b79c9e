// The kinds of value a record field or a run variable can hold.
//
//   text(n)   Text<n>   n characters, padded with blanks, no terminator
//   ztext(n)  ZText<n>  n bytes: at most n-1 characters and a terminator
//   int32     std::int32_t
//   real      double
//   date      DateField: the day number of the date (0 or less: no date)
//
// Both text kinds are plain arrays, so a record is one flat block of memory
// that a buffer copy moves whole.  Storing into a text cuts what does not fit
// and, for text(n), pads the rest with blanks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

using DateField = std::int32_t;

template <std::size_t N>
struct Text {
  static_assert(N > 0);
  static constexpr std::size_t capacity = N;
  char chars[N];

  Text() { std::memset(chars, ' ', N); }
  explicit Text(std::string_view s) { *this = s; }

  Text& operator=(std::string_view s) {
    std::size_t n = s.size() < N ? s.size() : N;
    if (n > 0) std::memcpy(chars, s.data(), n);
    std::memset(chars + n, ' ', N - n);
    return *this;
  }
  std::string_view view() const { return {chars, N}; }
};

template <std::size_t N>
struct ZText {
  static_assert(N > 1);
  static constexpr std::size_t capacity = N - 1;
  char chars[N];

  ZText() { chars[0] = '\0'; }
  explicit ZText(std::string_view s) { *this = s; }

  ZText& operator=(std::string_view s) {
    std::size_t n = s.size() < capacity ? s.size() : capacity;
    if (n > 0) std::memcpy(chars, s.data(), n);
    chars[n] = '\0';
    return *this;
  }
  std::string_view view() const { return {chars, std::strlen(chars)}; }
};
