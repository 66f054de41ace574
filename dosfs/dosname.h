#pragma once
// DOS names as the game sees them inside DOSBox: the name DOSBox shows for each host name of
// a folder (an alias such as BBSGAM~1 for one that is no short name), and whether DOS can
// open a name or a directory at all.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// DOSBox opens a file by a DOS path of at most this many characters ("C:\...\3RDPARTY.DAT").
constexpr size_t kDosPathMax = 81;
// The longest DOS file name, 8 + "." + 3: a directory whose path leaves room for it holds
// every file DOS can name.
constexpr size_t kDosFileNameMax = 12;

// The names DOSBox shows for the entries of one host folder, given in the order the host
// lists them ("." and ".." left out): a short name in upper case where no entry before it
// shows that name, else an alias ("BBS Games" BBSGAM~1, "zoth.game" ZOTH~1.GAM) numbered by
// that order; empty for an entry DOSBox does not list. Bytes beyond ASCII are kept as they
// are.
std::vector<std::string> DosboxNames(const std::vector<std::string>& hostNames);

// Why DOS cannot open a file or folder of the name component ("has a space", "is longer than
// 8 characters"), to follow the quoted name; empty when it can. Letter case does not matter.
std::string DosNameProblem(std::string_view component);

// Why DOS cannot open the files of the absolute DOS directory dir ("C:\BBS\ZOTH\", with its
// closing backslash): a component that is no DOS name, or a path too long for a file in it;
// one line that names the component or the length, empty when DOS can.
std::string DosDirProblem(std::string_view dir);
