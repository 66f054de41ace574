#pragma once
// Text and paths between the program and Win32. The program holds host paths as UTF-8 with
// forward slashes ("D:/DOSBox/C/ZOTH"); Win32 gets them as UTF-16 with backslashes, and with
// the long-path prefix when they are too long for the old limit.

#include <windows.h>

#include <string>
#include <string_view>

// UTF-8 to UTF-16 and back; bytes that are not UTF-8 become U+FFFD.
std::wstring WideFromUtf8(std::string_view s);
std::string Utf8FromWide(std::wstring_view s);

// The Win32 form of a host path.
std::wstring NativePath(const std::string& hostPath);
// The program's form of a path Win32 gave ("\\?\D:\x" or "D:\x" to "D:/x", "\\?\UNC\s\x"
// to "//s/x").
std::string HostPathFromNative(std::wstring_view path);

// The system's text for a GetLastError code, one line without the final full stop.
std::string SystemErrorText(DWORD code);
