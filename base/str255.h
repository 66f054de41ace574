#pragma once
// The counted string every text, name, path and file line is held in: a length byte and up
// to 255 characters. A longer text never becomes one in silence: a literal is checked when
// the program is built; other text goes through Fit (nothing when it is too long) where it
// may be longer, Cut (its first 255 characters) where a cut is wanted, or the explicit
// constructor where it cannot be longer. Appending keeps the first 255 characters, as a DOS
// string does.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

template <size_t kSlack>
class Str255InPlace;

class Str255 {
 public:
  static constexpr size_t kMax = 255;

  Str255() = default;
  // A literal; one of more than 255 characters does not compile.
  template <size_t N>
  consteval Str255(const char (&literal)[N]) : len_(static_cast<uint8_t>(N - 1)) {
    static_assert(N - 1 <= kMax, "a Str255 holds at most 255 characters");
    for (size_t i = 0; i + 1 < N; ++i) chars_[i] = literal[i];
  }
  // text, which the caller knows to fit: a longer one is a fault of the program and throws
  // std::length_error.
  explicit Str255(std::string_view text) {
    if (text.size() > kMax) throw std::length_error("a Str255 holds at most 255 characters");
    Append(text);
  }
  // text when it fits in 255 characters, else nothing: the caller says what a longer text
  // means (INVALID, a run-time error, a refusal).
  static std::optional<Str255> Fit(std::string_view text) {
    if (text.size() > kMax) return std::nullopt;
    return Cut(text);
  }
  // The first 255 characters of text, for the places that cut on purpose (a line read from
  // a text file keeps its first 255 characters, as DOS reads one into a string).
  static Str255 Cut(std::string_view text) {
    Str255 s;
    s.Append(text);
    return s;
  }

  size_t size() const { return len_; }
  bool empty() const { return len_ == 0; }
  // Character i, counted from 0.
  char operator[](size_t i) const { return chars_[i]; }
  char back() const { return chars_[len_ - 1]; }
  const char* data() const { return chars_.data(); }
  std::string_view view() const { return {chars_.data(), len_}; }
  std::string str() const { return std::string(view()); }

  void clear() { len_ = 0; }
  // Drops the last character.
  void pop_back() { --len_; }
  // Appends c; a full string drops it.
  void Append(char c) {
    if (len_ < kMax) chars_[len_++] = c;
  }
  // Appends s; what does not fit is dropped.
  void Append(std::string_view s) {
    size_t n = s.size() < kMax - len_ ? s.size() : kMax - len_;
    if (n == 0) return;
    std::memcpy(chars_.data() + len_, s.data(), n);
    len_ = static_cast<uint8_t>(len_ + n);
  }
  Str255& operator+=(std::string_view s) {
    Append(s);
    return *this;
  }
  Str255& operator+=(const Str255& s) { return *this += s.view(); }
  Str255& operator+=(const char* s) { return *this += std::string_view(s); }
  Str255& operator+=(char c) {
    Append(c);
    return *this;
  }
  friend Str255 operator+(Str255 a, std::string_view b) { return a += b; }
  friend Str255 operator+(Str255 a, const Str255& b) { return a += b.view(); }
  friend Str255 operator+(Str255 a, const char* b) { return a += std::string_view(b); }
  friend Str255 operator+(Str255 a, char c) { return a += c; }

  bool Contains(std::string_view s) const { return view().find(s) != std::string_view::npos; }
  bool operator==(const Str255& o) const { return view() == o.view(); }
  bool operator==(std::string_view o) const { return view() == o; }
  bool operator==(const char* o) const { return view() == std::string_view(o); }
  bool operator==(const std::string& o) const { return view() == std::string_view(o); }

 private:
  template <size_t kSlack>
  friend class Str255InPlace;

  uint8_t len_ = 0;
  std::array<char, kMax> chars_{};
};

// A Str255 written in place, for a writer that stores whole blocks of characters: the string's
// characters, then kSlack bytes of room behind the 255th that a block may run into. It starts
// empty; Cut makes it the string of the first characters written.
template <size_t kSlack>
class Str255InPlace {
 public:
  // Copying a Str255's bytes into the buffer makes one there, as it is trivially copyable.
  Str255InPlace() { std::memcpy(bytes_.data(), &kEmpty, sizeof(Str255)); }
  // Where character n goes.
  char* At(size_t n) {
    return reinterpret_cast<char*>(bytes_.data() + offsetof(Str255, chars_) + n);
  }
  // The string of the first n characters written, at most 255 of them.
  const Str255& Cut(size_t n) {
    bytes_[offsetof(Str255, len_)] = static_cast<unsigned char>(std::min(n, Str255::kMax));
    return *std::launder(reinterpret_cast<const Str255*>(bytes_.data()));
  }

 private:
  static_assert(std::is_trivially_copyable_v<Str255> && std::is_standard_layout_v<Str255>);
  static_assert(offsetof(Str255, chars_) + Str255::kMax == sizeof(Str255),
                "the slack lies right behind the characters");
  static constexpr Str255 kEmpty{};
  alignas(Str255) std::array<unsigned char, sizeof(Str255) + kSlack> bytes_;
};
