// A media folder of one process's own, for players that run side by side
// (one per monitor, a new one while the old one ends): host-XXXXXX/ inside
// the private directory, or, with no private directory, slidesaver-<uid>-XXXXXX/
// in the shared temporary folder. One process's clean-up never touches another's.
//
// The name is a fresh one (mkdtemp), so players of other machines sharing the
// home, or of other PID namespaces, never share a folder; and the process
// holds an flock on the folder's lock file for as long as the object lives.
// A folder whose lock can be taken belongs to no running player, wherever it
// ran, and the next player sweeps it.
#pragma once

#include <memory>
#include <string>

namespace slidesaver::posix {

// The lock file inside each folder: a name no show can give a media file
// (a colon is not in a plain file name).
inline constexpr const char kFolderLockName[] = ":lock";

class ProcessMediaFolder {
 public:
  // Makes parentDir<prefix>XXXXXX/ (mode 0700) and holds its lock; first
  // sweeps the folders of that prefix whose lock is free (SweepFreeFolders).
  // Path() is empty when the folder cannot be had.
  ProcessMediaFolder(const std::string& parentDir, const std::string& prefix);
  // Removes the files still in the folder (the music) and the folder, then
  // lets its lock go.
  ~ProcessMediaFolder();
  ProcessMediaFolder(const ProcessMediaFolder&) = delete;
  ProcessMediaFolder& operator=(const ProcessMediaFolder&) = delete;

  const std::string& Path() const { return path_; }  // ends in '/'

 private:
  std::string path_;
  int lockFd_ = -1;
};

// The folder of a player in a host's window inside a private directory.
inline constexpr const char kHostFolderPrefix[] = "host-";

// A folder of a fresh name in $TMPDIR (or /tmp), for a run that has no
// private directory: slidesaver-<uid>-XXXXXX/, mode 0700, a name no one can
// have made before. This user's folders of that name that no running
// player holds are swept first.
std::unique_ptr<ProcessMediaFolder> FreshPrivateFolder();

// Removes the folders in parentDir named prefix and more that are this
// user's own directories (never through a link) and whose lock can be taken
// now: a folder without a lock file is free. What cannot be removed stays.
void SweepFreeFolders(const std::string& parentDir, const std::string& prefix);

// Removes the plain entries of dir (never following a link, never going
// into a subfolder) and then dir itself; what cannot be removed stays.
void RemoveFolderAndFiles(const std::string& dir);

}  // namespace slidesaver::posix
