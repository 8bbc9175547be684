// A media folder of one process's own inside the private directory, for
// players that run side by side (one per monitor, a new one while the old
// one ends): host-<pid>/. One process's clean-up never touches another's.
#pragma once

#include <string>

namespace slidesaver::posix {

class ProcessMediaFolder {
 public:
  // Makes privateDir/host-<pid>/ (mode 0700) and first removes the folders
  // that processes no longer running left behind. Path() is empty when the
  // folder cannot be had.
  explicit ProcessMediaFolder(const std::string& privateDir);
  // Removes the files still in the folder (the music) and the folder.
  ~ProcessMediaFolder();
  ProcessMediaFolder(const ProcessMediaFolder&) = delete;
  ProcessMediaFolder& operator=(const ProcessMediaFolder&) = delete;

  const std::string& Path() const { return path_; }  // ends in '/'

 private:
  std::string path_;
};

// Removes the plain entries of dir (never following a link, never going
// into a subfolder) and then dir itself; what cannot be removed stays.
void RemoveFolderAndFiles(const std::string& dir);

}  // namespace slidesaver::posix
