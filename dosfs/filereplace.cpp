// A file replaced whole and atomically: its new file written beside it and put in its place,
// the displaced one kept until the edit is committed, a late write of another program seen.
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "dosfs/dospath.h"
#include "dosfs/foldersearch.h"
#include "dosfs/hostpath.h"
#include "dosfs/ruledfiles.h"

namespace ruledfiles {

// Does one replace and then, while late holds bytes, further ones that add them. With "AB" read,
// "ABX" written and "Q" appended to the old file meanwhile, late is "Q" and the name ends up with
// "ABXQ".
DosResult<ReplaceResult> RuledFileService::Replace(FileHandle read, std::string_view expected,
                                                   std::string_view bytes) {
  std::string late;
  DosResult<ReplaceResult> result = ReplaceOnce(read, expected, bytes, late);
  // What the name should begin with by now; AddLate makes it longer with each round that succeeds.
  std::string written(bytes);
  // Another program appended to the file read just as it was replaced (it had opened it
  // before): those bytes go after what was written, as a rewrite of its own. A failure
  // from here on leaves the new file in the name: kReplaced with the error.
  for (int attempt = 0; attempt < kLateAttempts && result.ok() && !late.empty(); ++attempt) {
    result.error = AddLate(read, written, late);
  }
  // The attempts ran out with bytes still waiting. The handle is still in the table, since
  // ReplaceOnce found it there.
  if (result.ok() && !late.empty()) {
    result.error = Failure(kDosSharingViolation, "replace", open_.Find(read)->dosName, "",
                           "another program wrote the file as it was replaced, and its bytes "
                           "could not be added after it");
  }
  return result;
}

DosResult<ReplaceResult> RuledFileService::Restore(FileHandle read) {
  OpenFile* src = open_.Find(read);
  if (!src || src->created) return {ReplaceResult::kChanged, BadHandle("restore")};
  // With nothing kept this gives kChanged without an error.
  return RestoreKept(*src);
}

// Makes the new file beside the old one, writes it, swaps it in if the name still holds what was
// read, and then watches the displaced file for a while. kOtherFile and kChanged without an error
// mean that the name no longer held what was expected and the caller has to read again.
DosResult<ReplaceResult> RuledFileService::ReplaceOnce(FileHandle read, std::string_view expected,
                                                       std::string_view bytes, std::string& late) {
  const char* op = "replace";
  DosResult<ReplaceResult> result;
  // Owner, group and mode come from the file read, as its descriptor shows it.
  FsEntry was;
  OpenFile* src = ReadFileOf(read, op, was, result.error);
  if (!src) return result;
  FsResult<FsTarget> target = fs_->Target(src->hostPath);
  if (!target.ok() || !target.value.exists) {
    // The name or a symlink on its way changed meanwhile: the caller reads it again.
    result.value = ReplaceResult::kOtherFile;
    return result;
  }
  OpenFile file;
  file.created = true;
  file.dosName = src->dosName;
  // The path behind any symlinks, so that the file they lead to is replaced and the links stay.
  file.hostPath = target.value.path;
  file.replaces = true;
  file.old = was;
  // Moving a file into a name asks for rights on the folder and not on the file it displaces, so a
  // read-only file has to be refused here.
  if (file.old.readOnly) {
    result.error = Failure(kDosAccessDenied, op, file.dosName, file.hostPath, kReadOnly);
    return result;
  }
  DosError error = OpenFolder(op, file.dosName, file.hostPath, DirName(file.hostPath), file.folder);
  if (!error.ok()) {
    result.error = error;
    return result;
  }
  // On a failure MakeNewFile has already closed the folder and removed any name it made, so there
  // is nothing to discard.
  error = MakeNewFile(op, file);
  if (!error.ok()) {
    result.error = error;
    return result;
  }
  // src is used again below, and AddLate holds its own across a whole ReplaceOnce, so the table
  // must not move its entries when one is added.
  FileHandle h = open_.Add(std::move(file));
  error = Write(h, bytes.data(), bytes.size());
  OpenFile* made = open_.Find(h);
  if (error.ok()) {
    // Takes the address of the read handle because SwapInChecked may have to close it, and then
    // marks it closed in src itself.
    ReadCheck check{&src->file, made->old, expected};
    result = PutInPlace(*made, &check);
    // Asks for the value and not for ok: when the swap was made but a later step failed, the
    // displaced file must still be kept for Restore.
    if (result.value == ReplaceResult::kReplaced && made->displacedKept) {
      KeepDisplaced(*src, *made, bytes);
    }
    if (result.ok() && result.value == ReplaceResult::kReplaced) {
      result = WatchDisplaced(*src, expected, bytes, late);
    }
  } else {
    result.error = error;
  }
  // After a swap that kept the old file, made owns neither folder nor name any more. Otherwise
  // this removes the new file if it still has its temporary name.
  Discard(*made);
  open_.Remove(h);
  return result;
}

// Clears away temporary files whose process has ended. Those of this process and of running ones
// may be in use and stay, so a leftover also stays while another process has its number. Failures
// are passed over, as the write does not depend on this.
void RuledFileService::RemoveLeftovers(const FsFolder& folder) {
  FsResult<std::vector<std::string>> names = fs_->List(folder);
  if (!names.ok()) return;
  std::vector<std::string> gone;
  for (const std::string& name : names.value) {
    unsigned long pid = LeftoverPid(name);
    if (pid == 0 || pid == fs_->ProcessId() || !fs_->ProcessGone(pid)) continue;
    FsResult<FsEntry> st = fs_->StatAt(folder, name, false);
    if (st.ok() && st.value.kind == FsKind::kRegular) gone.push_back(name);
  }
  for (const std::string& name : gone) fs_->Unlink(folder, name);
}

std::string RuledFileService::NextTempName(const std::string& stem) {
  // The serial goes up with each name, so a retry after a name that exists tries a different one.
  return NewFileName(stem, fs_->ProcessId(), ++tempSerial_);
}

DosError RuledFileService::OpenTemp(const char* op, OpenFile& file) {
  DosError error = OpenFolder(op, file.dosName, file.hostPath, DirName(file.hostPath), file.folder);
  if (!error.ok()) return error;
  return MakeNewFile(op, file);
}

// Prefers a file without a name, which leaves nothing to clean up in the folder before PutInPlace
// links it, and falls back to one created under a temporary name. On success file holds the handle
// and an open folder; on failure the folder is closed.
DosError RuledFileService::MakeNewFile(const char* op, OpenFile& file) {
  std::string base = BaseName(file.hostPath);
  std::string stem = base.substr(0, kStemLength);
  RemoveLeftovers(file.folder);
  file.baseName = base;
  const FsEntry* old = file.replaces ? &file.old : nullptr;
  FsHandle unnamed = fs_->CreateUnnamed(file.folder);
  if (unnamed != kNoFile && !fs_->Adopt(unnamed, file.folder, old, confined_).ok()) {
    fs_->Close(unnamed);  // a failure is met again with the name
    unnamed = kNoFile;
  }
  if (unnamed != kNoFile) {
    file.file = unnamed;
    file.unnamed = true;
    // There is no temporary name yet, so the final path stands in until LinkUnnamed sets the real
    // one.
    file.tempPath = file.hostPath;
    return {};
  }
  FsError failure;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string temp = NextTempName(stem);
    FsResult<FsHandle> made = fs_->CreateExclusive(file.folder, temp);
    failure = made.error;
    // A taken name is the one fault worth another try; anything else would meet the next name as
    // well.
    if (failure.fault == FsFault::kExists) continue;
    if (!made.ok()) break;
    if (FsError adopted = fs_->Adopt(made.value, file.folder, old, confined_); !adopted.ok()) {
      // The name must go while the folder is still open, since it is unlinked through it.
      fs_->Close(made.value);
      fs_->Unlink(file.folder, temp);
      fs_->CloseFolder(file.folder);
      return Failure(DosCodeOf(adopted, kDosDiskWriteError), op, file.dosName, file.hostPath,
                     adopted.text);
    }
    file.file = made.value;
    file.tempName = temp;
    file.tempPath = JoinPath(DirName(file.hostPath), temp);
    return {};
  }
  fs_->CloseFolder(file.folder);
  // The folder of a symlink's target may be missing.
  int code = failure.fault == FsFault::kNotFound ? kDosPathNotFound
                                                 : DosCodeOf(failure, kDosDiskWriteError);
  return Failure(code, op, file.dosName, file.hostPath, failure.text);
}

DosError RuledFileService::LinkUnnamed(const char* op, OpenFile& file) {
  std::string stem = file.baseName.substr(0, kStemLength);
  FsError failure;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string temp = NextTempName(stem);
    failure = fs_->Link(file.file, file.folder, temp);
    if (failure.ok()) {
      // Set once the link exists, so that Discard after a failure has no name to remove.
      file.tempName = temp;
      file.tempPath = JoinPath(DirName(file.hostPath), temp);
      return {};
    }
    if (failure.fault != FsFault::kExists) break;
  }
  return Failure(DosCodeOf(failure, kDosDiskWriteError), op, file.dosName, file.hostPath,
                 failure.text);
}

// Takes a written file to its final name: data to disk, a name if it has none, close, move, folder
// to disk. With check the move is the guarded swap of a replace; without it the name is taken over
// whatever it holds.
DosResult<ReplaceResult> RuledFileService::PutInPlace(OpenFile& file, const ReadCheck* check) {
  const char* op = "close";
  DosResult<ReplaceResult> result;
  // A write that failed earlier is reported here, so that an incomplete file does not get the
  // name.
  if (!file.writeFailure.ok()) {
    result.error = file.writeFailure;
    result.error.op = op;
    return result;
  }
  // Must come before the move: otherwise a crash could leave the name on a file whose data had not
  // reached the disk.
  if (FsError synced = fs_->Sync(file.file); !synced.ok()) {
    result.error = Failure(kDosDiskWriteError, op, file.dosName, file.hostPath, synced.text);
    return result;
  }
  if (file.unnamed) {
    // The name exists only from here to the move.
    result.error = LinkUnnamed(op, file);
    if (!result.ok()) return result;
  }
  FsHandle written = file.file;
  // Cleared before the close, so that Discard does not close the handle a second time when the
  // close fails.
  file.file = kNoFile;
  if (check) {
    // Which file it is, so that its replace can be undone while the name still holds it.
    FsResult<FsEntry> st = fs_->StatOpen(written);
    if (st.ok()) file.made = st.value;
  }
  if (FsError closed = fs_->Close(written); !closed.ok()) {
    result.error = Failure(kDosDiskWriteError, op, file.dosName, file.hostPath, closed.text);
    return result;
  }
  if (check) {
    result = SwapInChecked(file, *check, true);
    if (!result.ok() || result.value != ReplaceResult::kReplaced) return result;
  } else if (FsError moved = fs_->Replace(file.folder, file.tempName, file.baseName,
                                          file.replaces ? &file.old : nullptr);
             !moved.ok()) {
    // Within the folder opened at Create: whatever the name now is there, a symlink
    // included, is replaced as a name.
    result.error =
        Failure(DosCodeOf(moved, kDosDiskWriteError), op, file.dosName, file.hostPath, moved.text);
    return result;
  }
  // With a kept file the temporary name now belongs to the displaced one, and KeepDisplaced still
  // needs it.
  if (!file.displacedKept) {
    file.tempName.clear();  // it is the file now
    file.tempPath.clear();
  }
  // The move is a change to the folder, so it needs a sync of its own to last through a crash. In
  // a checked replace the value stays kReplaced beside the error.
  if (FsError synced = fs_->SyncFolder(file.folder); !synced.ok()) {
    result.error = Failure(kDosDiskWriteError, op, file.dosName, file.hostPath, synced.text);
    // A created file that replaced nothing goes again, so that the failure leaves no file
    // of it (a replace is undone by the caller's Restore).
    if (!check && !file.replaces) fs_->Unlink(file.folder, file.baseName);
  }
  return result;
}

// Compares what name holds now with a file known from before. kReplaced stands for "unchanged"
// here: the same file with the expected bytes. kChanged is the same file with other bytes,
// kOtherFile a different one or one that cannot be opened.
ReplaceResult RuledFileService::Holding(const FsFolder& folder, const std::string& name,
                                        const ReadCheck& check) {
  FsKind kind = FsKind::kRegular;
  FsResult<FsHandle> opened = OpenToCompare(JoinPath(folder.path, name), kind);
  if (!opened.ok()) return ReplaceResult::kOtherFile;
  FsResult<FsEntry> st = fs_->StatOpen(opened.value);
  ReplaceResult holds = ReplaceResult::kOtherFile;
  if (st.ok() && SameFile(st.value, check.was)) {
    holds =
        st.value.size == check.expected.size() ? ReplaceResult::kReplaced : ReplaceResult::kChanged;
    char buf[65536];
    size_t at = 0;
    while (holds == ReplaceResult::kReplaced) {
      FsResult<size_t> got = fs_->Read(opened.value, buf, sizeof buf);
      // The sum is tested first because the file may grow while it is read; it also keeps at
      // within expected, as compare needs.
      if (!got.ok() || at + got.value > check.expected.size() ||
          check.expected.compare(at, got.value, std::string_view(buf, got.value)) != 0) {
        holds = ReplaceResult::kChanged;
      }
      if (!got.ok() || got.value == 0) break;
      at += got.value;
    }
    // Catches a file cut short after its size was taken: with 5 bytes expected and 3 read before
    // the end, at is 3.
    if (holds == ReplaceResult::kReplaced && at != check.expected.size()) {
      holds = ReplaceResult::kChanged;
    }
  }
  fs_->Close(opened.value);
  return holds;
}

// Swaps the file under tempName with the one under baseName, provided the latter is still what
// check describes. With keep the displaced file stays under tempName, else it is deleted.
DosResult<ReplaceResult> RuledFileService::SwapInChecked(OpenFile& file, const ReadCheck& check,
                                                         bool keep) {
  const char* op = "replace";
  DosResult<ReplaceResult> result;
  // A change already there is seen before the swap: while the new file holds the name,
  // another program may open and write it, and a swap back would take that away.
  result.value = Holding(file.folder, file.baseName, check);
  if (result.value != ReplaceResult::kReplaced) return result;
  FsError swapped = fs_->Exchange(file.folder, file.tempName, file.baseName);
  if (swapped.ok()) {
    // Looks again, now under the temporary name, because a program may have written between the
    // first look and the exchange. If one did, the exchange is made once more to put its file
    // back.
    result.value = Holding(file.folder, file.tempName, check);
    bool in = result.value == ReplaceResult::kReplaced;
    FsError done = !in    ? fs_->Exchange(file.folder, file.tempName, file.baseName)
                   : keep ? FsError{}
                          : fs_->Unlink(file.folder, file.tempName);  // the old file
    if (!done.ok()) {
      result.error =
          Failure(DosCodeOf(done, kDosDiskWriteError), op, file.dosName, file.hostPath, done.text);
      // Not swapped back: the new file holds the name, the file displaced is kept.
      if (!in) result.value = ReplaceResult::kReplaced;
      in = true;
    }
    file.displacedKept = in && keep;
    return result;
  }
  if (swapped.fault == FsFault::kNotFound) {
    result.value = ReplaceResult::kOtherFile;  // gone meanwhile: the next read tells
    return result;
  }
  if (swapped.fault != FsFault::kUnsupported) {
    result.error = Failure(DosCodeOf(swapped, kDosDiskWriteError), op, file.dosName, file.hostPath,
                           swapped.text);
    return result;
  }
  // Some systems replace no file that is open: the file read is not read again.
  if (*check.reader != kNoFile) fs_->Close(*check.reader);
  *check.reader = kNoFile;
  // No displaced file is left on this way: displacedKept stays false, and the move uses up the
  // temporary name.
  if (FsError moved = fs_->Replace(file.folder, file.tempName, file.baseName, &file.old);
      !moved.ok()) {
    result.error =
        Failure(DosCodeOf(moved, kDosDiskWriteError), op, file.dosName, file.hostPath, moved.text);
    result.value = ReplaceResult::kChanged;
  } else {
    result.value = ReplaceResult::kReplaced;
  }
  return result;
}

// Moves the displaced file and its folder from made to src, where Restore finds them. made is
// emptied because Discard runs on it next and would delete the file and close the folder. What an
// earlier replace kept goes first, so src has one kept file at most.
void RuledFileService::KeepDisplaced(OpenFile& src, OpenFile& made, std::string_view bytes) {
  ReleaseKept(src.kept);
  src.kept.folder = made.folder;
  src.kept.name = made.tempName;
  src.kept.baseName = made.baseName;
  src.kept.was = made.old;
  src.kept.placed = made.made;
  src.kept.placedBytes = bytes;
  made.folder = FsFolder{};
  made.tempName.clear();
  made.tempPath.clear();
}

// Ends the chance to restore by deleting the displaced file. The unlink needs the folder open, so
// it comes first. An empty KeptFile passes through unharmed, which lets callers skip the test.
void RuledFileService::ReleaseKept(KeptFile& kept) {
  if (!kept.name.empty()) fs_->Unlink(kept.folder, kept.name);
  if (!kept.folder.path.empty()) fs_->CloseFolder(kept.folder);
  kept = KeptFile{};
}

DosResult<ReplaceResult> RuledFileService::WatchDisplaced(OpenFile& src, std::string_view expected,
                                                          std::string_view bytes,
                                                          std::string& late) {
  DosResult<ReplaceResult> result{ReplaceResult::kReplaced, {}};
  if (src.kept.name.empty()) {
    // Nothing kept: only what is appended to the file read can be seen, through its handle.
    if (src.file == kNoFile || src.readTo != expected.size()) return result;
    fs_->Pause(kLateWriteMs);
    char buf[65536];
    for (FsResult<size_t> got = fs_->Read(src.file, buf, sizeof buf); got.ok() && got.value > 0;
         got = fs_->Read(src.file, buf, sizeof buf)) {
      late.append(buf, got.value);
    }
    return result;
  }
  // Gives a program that opened the file before the swap time to finish its write, which lands in
  // the displaced file.
  fs_->Pause(kLateWriteMs);
  std::string now;
  if (ReadWhole(JoinPath(src.kept.folder.path, src.kept.name), src.kept.was, now) &&
      std::string_view(now).starts_with(expected)) {
    // The old bytes are all there, so the rest was appended: expected "AB" and now "ABQ" give "Q".
    late = now.substr(expected.size());
    std::string named;
    // The empty entry turns off the test for the same file, as the name may hold a new one by now.
    // A failed read here is not taken for a change.
    if (late.empty() && ReadWhole(JoinPath(src.kept.folder.path, src.kept.baseName), {}, named) &&
        !std::string_view(named).starts_with(bytes)) {
      result.value = ReplaceResult::kChanged;
    }
    return result;
  }
  // The displaced file was changed in another way than by appending, so those changes win: it goes
  // back to its name, and kChanged makes the caller read it again. If the new file was changed
  // too, neither can be dropped, hence the error.
  DosResult<ReplaceResult> undone = RestoreKept(src);
  if (!undone.ok()) {
    result.error = undone.error;
  } else if (undone.value == ReplaceResult::kReplaced) {
    result.value = ReplaceResult::kChanged;
  } else {
    result.error = Failure(kDosSharingViolation, "replace", src.dosName, src.hostPath,
                           "other programs changed the file as it was replaced, both the file "
                           "replaced and the new one, and not by appending");
  }
  return result;
}

// Appends the file at path to out, which may hold a part of it when this returns false. An inode
// of 0 in was means that any file will do.
bool RuledFileService::ReadWhole(const std::string& path, const FsEntry& was, std::string& out) {
  FsKind kind = FsKind::kRegular;
  FsResult<FsHandle> opened = OpenToCompare(path, kind);
  if (!opened.ok()) return false;
  FsResult<FsEntry> st = fs_->StatOpen(opened.value);
  bool whole = st.ok() && (was.inode == 0 || SameFile(st.value, was));
  char buf[65536];
  while (whole) {
    FsResult<size_t> got = fs_->Read(opened.value, buf, sizeof buf);
    whole = got.ok();
    if (!whole || got.value == 0) break;
    out.append(buf, got.value);
  }
  fs_->Close(opened.value);
  return whole;
}

// Runs SwapInChecked with the roles turned round: the displaced file is the one to put in, and the
// file placed by the replace must still have the bytes written to it. If another program has
// changed it since, it stays and the kept file is not touched.
DosResult<ReplaceResult> RuledFileService::RestoreKept(OpenFile& src) {
  DosResult<ReplaceResult> result{ReplaceResult::kChanged, {}};
  if (src.kept.name.empty()) return result;
  OpenFile back;
  back.dosName = src.dosName;
  back.hostPath = src.hostPath;
  back.folder = src.kept.folder;
  back.tempName = src.kept.name;
  back.baseName = src.kept.baseName;
  FsHandle noReader = kNoFile;
  ReadCheck check{&noReader, src.kept.placed, src.kept.placedBytes};
  result = SwapInChecked(back, check, false);
  if (result.value != ReplaceResult::kReplaced) return result;
  // ReleaseKept would otherwise unlink this name again; it still has to close the folder.
  src.kept.name.clear();  // the new file went with the swap
  if (FsError synced = fs_->SyncFolder(src.kept.folder); !synced.ok() && result.ok()) {
    result.error = Failure(kDosDiskWriteError, "restore", src.dosName, src.hostPath, synced.text);
  }
  ReleaseKept(src.kept);
  return result;
}

// Adds late to the new file through a second replace with a read handle of its own. If that one
// finds the file changed without an error, written and late stay as they are and the loop in
// Replace tries again.
DosError RuledFileService::AddLate(FileHandle read, std::string& written, std::string& late) {
  OpenFile* src = open_.Find(read);
  DosResult<FileHandle> now = OpenRead(Str255(src->dosName));
  if (!now.ok()) return now.error;
  std::string current;
  DosError error = ReadAll(now.value, current);
  if (error.ok() && !std::string_view(current).starts_with(written)) {
    error = Failure(kDosSharingViolation, "replace", src->dosName, src->hostPath,
                    "another program rewrote the file just as it was replaced, and what was "
                    "appended to the file replaced meanwhile is not added to its new file");
  }
  if (error.ok()) {
    std::string next = current;
    // Behind what was written but ahead of what others have appended to the new file since:
    // written "ABX", current "ABXZ" and late "Q" give "ABXQZ".
    next.insert(written.size(), late);
    std::string more;
    DosResult<ReplaceResult> appended = ReplaceOnce(now.value, current, next, more);
    error = appended.error;
    if (appended.value == ReplaceResult::kReplaced) {
      OpenFile* took = open_.Find(now.value);
      // src goes on keeping the file displaced first, but Restore compares the name with what was
      // placed last. Without this update it would take the second rewrite for a foreign change and
      // refuse.
      if (!src->kept.name.empty() && !took->kept.name.empty()) {
        src->kept.placed = took->kept.placed;
        src->kept.placedBytes = next;
      }
      written = std::move(next);
      late = std::move(more);
    }
  }
  // Reached after failures too, so that the handle opened above is let go of.
  Abandon(now.value);
  return error;
}

DosError RuledFileService::ReadAll(FileHandle h, std::string& out) {
  char buf[65536];
  for (;;) {
    DosResult<size_t> got = Read(h, buf, sizeof buf);
    if (!got.ok()) return got.error;
    if (got.value == 0) return {};
    out.append(buf, got.value);
  }
}

// Lets go of what file holds on the host, the kept file included, so no Restore is possible
// afterwards. The handle is closed before its name is unlinked, as some systems delete no open
// file, and the folder goes last because the unlink works through it. Taking the entry out of the
// table is left to the caller.
void RuledFileService::Discard(OpenFile& file) {
  ReleaseKept(file.kept);
  if (file.file != kNoFile) fs_->Close(file.file);
  file.file = kNoFile;
  if (file.created && !file.folder.path.empty() && !file.tempName.empty()) {
    fs_->Unlink(file.folder, file.tempName);
  }
  if (!file.folder.path.empty()) fs_->CloseFolder(file.folder);
  file.tempName.clear();
  file.tempPath.clear();
}

}  // namespace ruledfiles
