/*
 * Converts text and paths between the program's UTF-8 and Win32's UTF-16; the path functions and
 * SystemErrorText all go through the two converters at the top.
 */
#include "host/wide-win32.h"

namespace {

// Win32 paths of this many characters or more need the long-path prefix.
constexpr size_t kOldPathLimit = 248;

}  // namespace

std::wstring WideFromUtf8(std::string_view s) {
  // The Win32 call fails on a length of 0, so empty text returns early; after that one call
  // measures and a second fills.
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string Utf8FromWide(std::wstring_view s) {
  if (s.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string u(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), u.data(), n, nullptr,
                      nullptr);
  return u;
}

std::wstring NativePath(const std::string& hostPath) {
  std::wstring w = WideFromUtf8(hostPath);
  // Must come before the prefix goes on, because Win32 does not turn slashes round in a prefixed
  // path.
  for (wchar_t& c : w) {
    if (c == L'/') c = L'\\';
  }
  if (w.size() >= kOldPathLimit) {
    // The prefix turns off Win32's own clean-up of the path, which the program's paths,
    // absolute and without "." or "..", do not need.
    if (w.size() > 2 && w[0] == L'\\' && w[1] == L'\\') {
      if (w.compare(0, 4, L"\\\\?\\") != 0) w = L"\\\\?\\UNC\\" + w.substr(2);
    } else if (w.size() > 2 && w[1] == L':') {
      w = L"\\\\?\\" + w;
    }
  }
  return w;
}

std::string HostPathFromNative(std::wstring_view path) {
  std::wstring p(path);
  if (p.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    p = L"\\\\" + p.substr(8);
  } else if (p.compare(0, 4, L"\\\\?\\") == 0) {
    p = p.substr(4);
  }
  for (wchar_t& c : p) {
    if (c == L'\\') c = L'/';
  }
  return Utf8FromWide(p);
}

std::string SystemErrorText(DWORD code) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text),
      0, nullptr);
  std::string result;
  if (n > 0 && text) {
    std::wstring w(text, n);
    while (!w.empty() &&
           (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ' || w.back() == L'.')) {
      w.pop_back();
    }
    for (wchar_t& c : w) {
      if (c == L'\r' || c == L'\n') c = L' ';
    }
    result = Utf8FromWide(w);
  }
  // FormatMessageW allocated this buffer itself, so LocalFree has to release it, after the text
  // was copied.
  if (text) LocalFree(text);
  if (result.empty()) result = "Windows error " + std::to_string(code);
  return result;
}
