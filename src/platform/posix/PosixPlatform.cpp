#include "platform/posix/PosixPlatform.h"

#include <atomic>
#include <cstdlib>

#include "platform/posix/KeptFiles.h"
#include "platform/posix/PosixServices.h"
#include "platform/posix/SessionBus.h"

namespace slidesaver::posix {

namespace {
// The run's own folders (a host's window's media folders, a fresh directory)
// go also when a library ends the process with exit(), which runs no
// destructor of the platform's: the platform while it lives.
std::atomic<PosixPlatform*> platformAtExit{nullptr};
}  // namespace

PosixPlatform::PosixPlatform(std::string argumentText, bool alsoUsr1)
    : argumentText_(std::move(argumentText)), stopSignals_(alsoUsr1) {
  static const bool registered = std::atexit([] {
    if (PosixPlatform* platform = platformAtExit.exchange(nullptr)) platform->RemoveMediaFolders();
  }) == 0;
  (void)registered;
  platformAtExit.store(this);
  UseOnlyAnExistingSessionBus();
}

PosixPlatform::~PosixPlatform() {
  // The stop handlers stay until the media are gone: hosts send stop signals
  // until the player has ended, and one that came while the folders were
  // removed would end the process half way with the default action. With the
  // handler in place it only raises the flag again, whichever thread takes it.
  PosixPlatform* self = this;
  platformAtExit.compare_exchange_strong(self, nullptr);
  RemoveMediaFolders();
}

void PosixPlatform::RemoveMediaFolders() {
  mediaFolder_.reset();
  diskMediaFolder_.reset();
  // A fresh folder serves this run alone: the music file that a lasting
  // directory keeps for the next start goes with it, so none pile up.
  freshFolder_.reset();
}

std::string PosixPlatform::ArgumentText() { return argumentText_; }

std::string PosixPlatform::ProgramDirectory() { return SplitPath(SelfExecutablePath()).directory; }

std::string PosixPlatform::ProgramFileName() { return SplitPath(SelfExecutablePath()).fileName; }

std::string PosixPlatform::TemporaryPath() {
  if (mediaFolder_) return mediaFolder_->Path();
  if (freshFolder_) return freshFolder_->Path();
  const std::string lasting = PrivateTempDir();
  if (!lasting.empty()) {
    // Different shows run side by side (the single-instance lock is per
    // show, and a host's window has one player per monitor): each has its
    // pictures in a folder of its own.
    lastingDir_ = lasting;
    mediaFolder_ = std::make_unique<ProcessMediaFolder>(lasting, kHostFolderPrefix);
    return mediaFolder_->Path();
  }
  // No lasting private directory: one of a fresh name, this process's alone.
  freshFolder_ = FreshPrivateFolder();
  return freshFolder_->Path();
}

std::string PosixPlatform::DiskTemporaryPath() {
  const std::string cache = CachePrivateDir();
  if (cache.empty()) return cache;
  // Players side by side keep apart on disk too.
  diskDir_ = cache;
  if (!diskMediaFolder_) diskMediaFolder_ = std::make_unique<ProcessMediaFolder>(cache, kHostFolderPrefix);
  return diskMediaFolder_->Path();
}

std::string PosixPlatform::DirectoryHolding(const std::string& mediaDir) const {
  if (mediaFolder_ && mediaDir == mediaFolder_->Path()) return lastingDir_;
  if (diskMediaFolder_ && mediaDir == diskMediaFolder_->Path()) return diskDir_;
  return mediaDir;
}

std::optional<std::uint64_t> PosixPlatform::FreeSpace(const std::string& dir) { return posix::FreeSpace(dir); }

bool PosixPlatform::StopPending() { return StopSignalled(); }

// What outlasts a run is kept in the lasting private directory's "kept"
// folder; without a lasting directory nothing is.
std::string PosixPlatform::ReadKeptText(const std::string& name) {
  return posix::ReadKeptFile(posix::KeptFilesFolder(posix::PrivateTempDir(), "kept"), name);
}

void PosixPlatform::KeepText(const std::string& name, std::string_view text) {
  posix::KeepFile(posix::KeptFilesFolder(posix::PrivateTempDir(), "kept"), name, text);
}

std::int64_t PosixPlatform::ProcessStartTime() { return posix::ProcessStartTime(); }

std::unique_ptr<ReadableFile> PosixPlatform::OpenForReading(const std::string& path) {
  return posix::OpenForReading(path);
}
bool PosixPlatform::FileExists(const std::string& path) { return posix::FileExists(path); }
bool PosixPlatform::RemoveFile(const std::string& path) { return posix::RemoveFile(path); }
bool PosixPlatform::WriteNewFileFrom(const std::string& path, std::uint64_t length, const ChunkSource& source) {
  return posix::WriteNewFileFrom(path, length, source);
}

std::uint64_t PosixPlatform::AvailableMemory() { return posix::AvailableMemory(); }
void PosixPlatform::LowerThreadPriority() { posix::LowerThreadPriority(); }
void PosixPlatform::ReturnFreedMemory() { posix::ReturnFreedMemory(); }

}  // namespace slidesaver::posix
