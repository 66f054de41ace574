#pragma once
// The counted string every text, name, path and file line is held in: a length byte and up
// to 255 characters. Every copy and concatenation keeps the first 255 characters.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class Str255 {
 public:
  static constexpr size_t kMax = 255;

  Str255() = default;
  Str255(std::string_view s) { Append(s); }
  Str255(const char* s) : Str255(std::string_view(s)) {}
  Str255(const std::string& s) : Str255(std::string_view(s)) {}

  size_t size() const { return len_; }
  bool empty() const { return len_ == 0; }
  // Character i, counted from 0.
  char operator[](size_t i) const { return chars_[i]; }
  char back() const { return chars_[len_ - 1]; }
  const char* data() const { return chars_.data(); }
  std::string_view view() const { return {chars_.data(), len_}; }
  std::string str() const { return std::string(view()); }

  void clear() { len_ = 0; }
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
  uint8_t len_ = 0;
  std::array<char, kMax> chars_{};
};
