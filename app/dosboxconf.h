#pragma once
// The drive map of a DOSBox configuration file: the mount commands of its [autoexec]
// section, as DOSBox, DOSBox-X and DOSBox Staging write them. Pure: the host is reached only
// through the resolver it is given.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "host/programhost.h"

// What the configuration files read so far mount, in DOSBox's order.
struct DosboxDrives {
  std::map<char, std::string> drives;      // upper-case letter -> canonical host directory
  std::map<char, std::string> unmappable;  // letter -> what it is ("a CD-ROM drive (FILE)")
  bool sawMount = false;                   // some [autoexec] held a mount or imgmount
};

// Adds the mount commands of one configuration file's text to drives, after those of the
// files read before it, as DOSBox runs them: a letter that is mounted already stays as it is
// until "mount -u" frees it. "~" is home. fileName names the file in messages. Returns one
// error line (without the program's name), empty when the file is good.
std::string ReadDosboxConf(std::string_view text, const std::string& fileName,
                           const std::string& home, const DirectoryResolver& resolve,
                           DosboxDrives& drives);
