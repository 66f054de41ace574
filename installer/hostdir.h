#pragma once
// The host directory as the operator types it or a command is given it: made an absolute DOS
// path before anything is looked up, and the reason when it is refused.

#include <string>
#include <string_view>

#include "machine/console.h"

// dir made absolute against the current DOS drive and directory of m's file services (see
// AbsoluteDosDir in dosfs/dospath.h): "C:ZOTH" with C:\ current is "C:\ZOTH\". The list
// line, the record and every message show this form.
std::string AbsoluteHostDir(Machine& m, std::string_view dir);

// Why the absolute dir cannot be taken as the host directory, in one line that names where it
// looked: "no 3rdparty.dat in C:\ZOTH\ (/home/bbs/dos/c/zoth)", "D: is not a mapped drive",
// "C:\ZOTH\ is not a folder (/home/bbs/dos/c/ZOTH)"; empty when the host list is there. Host
// paths stand in it as they are: whoever shows the line makes them safe to show.
std::string HostDirRefusal(Machine& m, std::string_view dir);

// Why the game could not open the host list in the absolute dir inside DOS, in one line: a
// component that is no DOS name, with what DOSBox calls the folder it stands for ("'BBS Games'
// has a space: DOS calls this folder BBSGAM~1"), a name under which DOSBox opens another
// folder, or a path too long for DOS; empty when it can. Only such a directory is newly
// stored.
std::string DosDirRefusal(Machine& m, std::string_view dir);

// What is said once of an absolute dir whose path holds names that DOSBox made up (aliases
// such as BBSGAM~1), in one line; empty when it holds none.
std::string AliasNote(Machine& m, std::string_view dir);

// text as the screen may show it: a control byte, DEL and a backtick (a colour code) as \xHH,
// a UTF-8 character as its glyph of the PC's character set, or each of its bytes as \xHH when
// it has none (C1 characters included), as is every byte that is not valid UTF-8.
std::string ScreenSafeText(std::string_view text);
