#pragma once
// The DOS file services over the primitives of a file system: the rules every OS shares.
//
// DOS names are looked up through the drive map. Rewrites are atomic: Create writes to a new
// file in the folder of the one it replaces (beside a symlink's target, which is what gets
// replaced), with what that one keeps (permissions and owner, or attributes), and Close
// flushes it and moves it over the old one, then flushes the folder. Until then the old file
// is untouched; a created file that is abandoned, or whose Close fails, is removed. A
// read-only file is never replaced or erased: access denied, as on DOS.
//
// Where the file system can, the new file has no name while it is written, so an emulator
// showing the folder to DOS never lists it: Close names it ".NAME.new-PID-N" and moves that
// over NAME at once. Elsewhere the new file has that name from Create on.
//
// Every write, creation and erase goes through the folder it happens in, opened once. Run
// with the rights to write anywhere (by root), the program writes, creates and erases nothing
// outside the mapped drives' folders, symlinks resolved: the folder actually opened is
// checked, and a file it creates gets the owner of its folder, so the BBS user, who runs the
// door, can still replace it. For other users symlinks may lead anywhere they may write.
//
// Replace rewrites a file that was read, in the folder its symlinks lead to, with the owner,
// group and mode of the file read as its descriptor shows them, and puts the new file in
// place only while the name still holds that same file (device and inode) with exactly the
// bytes read. Where the file system can exchange two names atomically, the new file is
// swapped in first and the file displaced is looked at, then swapped back unless it is the
// file read, unchanged; elsewhere that look comes just before the move. The file displaced is
// kept under the new file's name until the file read is closed, so that Restore undoes the
// replace by an exchange, with no new space; a short while after the swap it is read again:
// what another program appended to it is added after the new bytes, and any other change
// undoes the replace.
//
// Run with the rights to read anything (by root), reads are confined like the writes: the
// file actually opened (by a read or an attribute query) must lie inside a mapped drive,
// symlinks resolved, else access denied (5), marked outsideDrives.
//
// A kill during a rewrite leaves the new file ".NAME.new-PID-N" beside NAME when it had its
// name already (an unnamed one just goes). Every rewrite removes such files whose process is
// gone from the folder it writes in, whatever file they were to replace.

#include <memory>
#include <string>

#include "dosfs/dosfiles.h"
#include "dosfs/filesystem.h"

// The file services over fs through the drive map. Created files that are never closed are
// removed when the service goes away, leaving the old files as they were.
std::unique_ptr<FileService> MakeFileService(std::shared_ptr<FileSystem> fs, DriveMap map);

// A rewrite's new file beside the file whose name begins with stem is ".STEM.new-PID-N",
// so that a later run can tell the leftovers of a killed one.
std::string NewFileName(const std::string& stem, unsigned long pid, unsigned long serial);
// The PID of such a new file, whatever file it was to replace; 0 for any other name. Every
// rewrite removes those of processes that are gone from the folder it writes in.
unsigned long LeftoverPid(const std::string& name);
