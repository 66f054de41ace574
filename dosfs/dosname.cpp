// DOSBox's names for host names, as its `dir` shows them (measured with Debian's DOSBox 0.74;
// tests/dosboxnames-posix_test.cpp asks it again). What a reader may not expect:
// - A short name is one without a space whose part before its first dot has at most 8 bytes
//   and whose part after it at most 3: "a.b.c" and "..x" are short and listed as they are
//   (though DOS cannot open them), ".hidden" is not. One closing dot is dropped ("abc." is
//   ABC); a name that still ends in a dot is not listed at all.
// - A short name that an entry listed before it already shows ("zoth" after "ZOTH", or after
//   an alias ZOTH~1 when the host has a folder of that very name) gets an alias itself; an
//   alias is never checked against the short names, so it can show a name twice.
// - An alias is made from the name in upper case without its spaces, and without its leading
//   dots unless it is a short name once the spaces are out (".x y" is ~1.XY, "...x y" XY~1):
//   the part before the first dot, 6 bytes at most, "~", a number, and the first 3 bytes after
//   the last dot. The stem is cut so that the whole stays within 8 bytes (LONGF~10, LONG~100).
// - The number is one more than that of an alias found by a binary search of the aliases
//   made so far, sorted by name, for the stem's first 8 bytes: an alias matches when those
//   begin with the alias's part before its first "~", and, where they are longer than the
//   alias's part before its dot, with as many more of the alias's bytes as they are longer
//   (a stem ~AB matches ~1, ~1BC matches it and ~ABC does not, ABCDE~GH matches ABCDE~1.XXX);
//   of the run of matches the search lands on, the last one's number counts.
//   So the numbers follow the order in which the host lists the names, not the alphabet, and
//   a stem of other first letters can count an alias ("zoth.game" ZOTH~1.GAM, then
//   "zothx.long" ZOTHX~2.LON).
#include "dosfs/dosname.h"

#include <algorithm>
#include <string_view>

#include "base/asciicase.h"

namespace {

constexpr size_t kStemMax = 8;
constexpr size_t kExtensionMax = 3;
constexpr size_t kAliasStemMax = 6;
// The part of the stem that the search for the next number compares.
constexpr size_t kCompareMax = 8;

// An alias made so far in the folder, and the number it was given.
struct Alias {
  std::string name;
  int number = 0;
};

bool IsShortHostName(std::string_view name) {
  if (name.find(' ') != std::string_view::npos) return false;
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) return !name.empty() && name.size() <= kStemMax;
  return dot <= kStemMax && name.size() - dot - 1 <= kExtensionMax;
}

// How a stem compares with an alias in the search for the next number: 0 for a match.
int CompareWithAlias(std::string_view stem, const Alias& alias) {
  std::string_view name = alias.name;
  size_t base = std::min(name.find('.'), name.size());
  size_t count = std::min(name.find('~'), base);
  if (stem.size() > base) count += stem.size() - base;
  std::string_view a = stem.substr(0, count);
  std::string_view b = name.substr(0, count);
  return a.compare(b);
}

// The number the next alias of stem gets among aliases, which are sorted by name.
int NextNumber(const std::vector<Alias>& aliases, std::string_view stem) {
  ptrdiff_t low = 0;
  ptrdiff_t high = static_cast<ptrdiff_t>(aliases.size()) - 1;
  while (low <= high) {
    ptrdiff_t mid = (low + high) / 2;
    int order = CompareWithAlias(stem, aliases[mid]);
    if (order > 0) {
      low = mid + 1;
    } else if (order < 0) {
      high = mid - 1;
    } else {
      size_t last = static_cast<size_t>(mid);
      while (last + 1 < aliases.size() && CompareWithAlias(stem, aliases[last + 1]) == 0) ++last;
      return aliases[last].number + 1;
    }
  }
  return 1;
}

// The stem and the extension (3 bytes at most) an alias of the upper-case name upper is made
// of.
void AliasParts(std::string_view upper, std::string& stem, std::string& extension) {
  std::string name;
  for (char c : upper) {
    if (c != ' ') name += c;
  }
  if (!IsShortHostName(name)) {
    size_t start = name.find_first_not_of('.');
    name.erase(0, std::min(start, name.size()));
  }
  size_t firstDot = name.find('.');
  size_t lastDot = name.rfind('.');
  stem = name.substr(0, std::min(firstDot, name.size()));
  extension = lastDot == std::string::npos ? "" : name.substr(lastDot + 1, kExtensionMax);
}

std::string AliasName(const std::string& stem, int number, const std::string& extension) {
  std::string digits = std::to_string(number);
  size_t room = kStemMax - digits.size() - 1;
  std::string name = stem.substr(0, std::min(stem.size(), room)) + "~" + digits;
  return extension.empty() ? name : name + "." + extension;
}

bool IsForbiddenInName(unsigned char c) {
  return c < 0x20 || c == 0x7F ||
         std::string_view("\"*,/:;<=>?[\\]|").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::vector<std::string> DosboxNames(const std::vector<std::string>& hostNames) {
  std::vector<std::string> shown;
  shown.reserve(hostNames.size());
  std::vector<Alias> aliases;  // sorted by name
  // Every folder holds these two, so a host name "..." that comes out as ".." is aliased.
  std::vector<std::string> taken = {".", ".."};
  for (const std::string& host : hostNames) {
    std::string upper = AsciiUpper(host);
    if (IsShortHostName(host)) {
      if (upper.back() == '.') upper.pop_back();
      bool free = std::find(taken.begin(), taken.end(), upper) == taken.end();
      if (free && (upper.empty() || upper.back() == '.')) {
        shown.emplace_back();
        continue;
      }
      if (free) {
        taken.push_back(upper);
        shown.push_back(upper);
        continue;
      }
    }
    std::string stem;
    std::string extension;
    AliasParts(AsciiUpper(host), stem, extension);
    Alias alias{"", NextNumber(aliases, std::string_view(stem).substr(0, kCompareMax))};
    alias.name = AliasName(stem.substr(0, kAliasStemMax), alias.number, extension);
    taken.push_back(alias.name);
    shown.push_back(alias.name);
    auto at = std::upper_bound(aliases.begin(), aliases.end(), alias,
                               [](const Alias& a, const Alias& b) { return a.name < b.name; });
    aliases.insert(at, alias);
  }
  return shown;
}

std::string DosNameProblem(std::string_view component) {
  if (component.empty()) return "is empty";
  for (char ch : component) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == ' ') return "has a space";
    if (c >= 0x80) return "has a character beyond ASCII, which DOS cannot open";
    if (c < 0x20) return "holds a control character";
    if (IsForbiddenInName(c)) return std::string("has a '") + ch + "', which DOS does not allow";
  }
  size_t dot = component.find('.');
  if (dot != std::string_view::npos && component.find('.', dot + 1) != std::string_view::npos) {
    return "has more than one dot";
  }
  if (dot == 0) return "begins with a dot";
  if (std::min(dot, component.size()) > kStemMax) return "is longer than 8 characters";
  if (dot != std::string_view::npos && component.size() - dot - 1 > kExtensionMax) {
    return "has an extension longer than 3 characters";
  }
  return {};
}

std::string DosDirProblem(std::string_view dir) {
  size_t start = dir.find('\\');
  while (start != std::string_view::npos && start + 1 < dir.size()) {
    size_t end = dir.find('\\', start + 1);
    std::string_view part = dir.substr(start + 1, std::min(end, dir.size()) - start - 1);
    std::string why = DosNameProblem(part);
    if (!why.empty()) return "'" + std::string(part) + "' " + why;
    start = end;
  }
  if (dir.size() + kDosFileNameMax > kDosPathMax) {
    return std::string(dir) + " is too long for DOS: with a file name of " +
           std::to_string(kDosFileNameMax) + " characters it makes " +
           std::to_string(dir.size() + kDosFileNameMax) + ", and DOSBox opens at most " +
           std::to_string(kDosPathMax);
  }
  return {};
}
