// What the two Linux platforms (the player's own window, platform/sdl, and a
// host's window, platform/x11) do the same way, through POSIX.
//
// Implemented features:
//  [X] Argument text: as the way of running gave it
//  [X] Program path: POSIX, /proc/self/exe split into directory and name
//  [X] Temporary path: POSIX, a media folder of the process's own
//      (ProcessMediaFolder) in the user's lasting private directory
//      ($XDG_RUNTIME_DIR/slidesaver, else ~/.cache/slidesaver), else a fresh
//      mkdtemp directory for the run, removed with what is in it at the end;
//      a second media folder in the cache directory on disk for media the
//      first one lacks room for; free space from statvfs. Each such folder
//      and a fresh one are held by an flock for the run; a start sweeps the
//      user's free ones; they go also when a library calls exit()
//  [X] Files: POSIX (open, pread, lstat, unlink, O_EXCL | O_NOFOLLOW writes)
//  [X] Kept texts: POSIX (KeptFiles), small files in the lasting private
//      directory's kept/ folder, written under a fresh name and renamed onto
//      theirs; none without a lasting directory. The process's start time
//      from /proc/self/stat
//  [X] Stop signals: POSIX (StopSignals), SIGTERM, SIGINT and SIGHUP raise a
//      flag that start-up sees between media files and between decodes
//      (StopPending); the handlers stay until the media folders are removed
//  [X] Memory and threads: MemAvailable of /proc/meminfo, nice 10 per thread
//      (setpriority), malloc_trim
//  [X] Session bus: only one that already runs (no D-Bus autolaunch)
//  [ ] Everything of the window, input, cursor, clock, pictures and music:
//      the platform built on this gives them
#pragma once

#include <memory>
#include <string>

#include "platform/Platform.h"
#include "platform/posix/ProcessMediaFolder.h"
#include "platform/posix/StopSignals.h"

namespace slidesaver::posix {

class PosixPlatform : public Platform {
 public:
  // alsoUsr1: SIGUSR1 stops the show too (a host's window).
  PosixPlatform(std::string argumentText, bool alsoUsr1);
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  std::string ArgumentText() override;
  std::string ProgramDirectory() override;
  std::string ProgramFileName() override;
  char PathSeparator() const override { return '/'; }
  std::string TemporaryPath() override;
  std::string DiskTemporaryPath() override;
  std::optional<std::uint64_t> FreeSpace(const std::string& dir) override;
  bool StopPending() override;
  std::string ReadKeptText(const std::string& name) override;
  void KeepText(const std::string& name, std::string_view text) override;
  std::int64_t ProcessStartTime() override;

  std::unique_ptr<ReadableFile> OpenForReading(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  bool WriteNewFileFrom(const std::string& path, std::uint64_t length, const ChunkSource& source) override;

  std::uint64_t AvailableMemory() override;
  void LowerThreadPriority() override;
  void ReturnFreedMemory() override;

 protected:
  // The directory that holds the media folder mediaDir of this run (the
  // lasting private directory, or the cache one); mediaDir itself for any
  // other folder.
  std::string DirectoryHolding(const std::string& mediaDir) const;
  // Removes this run's media folders now (after the music let go of its file).
  void RemoveMediaFolders();

 private:
  std::string argumentText_;
  StopSignals stopSignals_;  // first in, last out: the folders go while it holds
  std::unique_ptr<ProcessMediaFolder> mediaFolder_;
  std::unique_ptr<ProcessMediaFolder> diskMediaFolder_;  // in the cache directory, when needed
  // A folder of a fresh name made for this run when the user has no lasting
  // private directory: removed, with the files in it, when the run ends.
  std::unique_ptr<ProcessMediaFolder> freshFolder_;
  std::string lastingDir_;  // the directories that hold the first two
  std::string diskDir_;
};

}  // namespace slidesaver::posix
