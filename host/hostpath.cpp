// What every host's path lookup shares: DOS letter case and the lookup's errors.
#include "host/hostpath.h"

namespace {

// Only A to Z change; bytes from 128 up pass through, so they have to match exactly.
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::string DosCaseName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = Upper(c);
  return upper;
}

// "Readme.TXT" and "README.txt" match. The length test also keeps b[i] in range below.
bool SameNameCaseBlind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// The operation is given as "find" whichever host's lookup failed.
DosError HostPathError(int code, const DosPath& path, const std::string& hostPath,
                       const std::string& why) {
  return DosError{code, "find", DosPathText(path), hostPath, why};
}
