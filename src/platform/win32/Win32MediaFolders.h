// The Windows player's folders inside the temporary path. A run's pictures
// go into a folder of its own, made fresh and removed at its end, so that
// neither a user's own files in the temporary path nor another show running
// at the same time are ever written over or deleted; the music goes into the
// user's lasting folder, where it stays after the show and the next start
// replaces it:
//
//   <temp>\slidesaver\                 lasting; made if missing, refused when
//                                      it is a reparse point (a junction, a
//                                      link) or not a folder
//   <temp>\slidesaver\run-<pid>-<n>\   this run's pictures
//
// With the lasting folder refused, the run's folder is
// <temp>\slidesaver-run-<pid>-<n>\ and holds the music too, so that it goes
// with the rest at the end.
//
// A folder is checked through a handle on the entry itself
// (FILE_FLAG_OPEN_REPARSE_POINT) and through its path (where Wine shows a
// link), and that handle is held without FILE_SHARE_DELETE while the player
// runs: the folder can be neither removed nor renamed under it, and another
// player's sweep sees that it is in use. Run folders that no running player
// holds (left by one that was killed) are swept by the next start.
#pragma once

#include <windows.h>

#include <map>
#include <string>

namespace slidesaver::win32 {

// Opens dir itself (never what a reparse point in its place leads to) with
// access, sharing reading and writing but not deletion; INVALID_HANDLE_VALUE
// when it cannot or when dir is not a plain folder.
HANDLE OpenPlainFolder(const std::wstring& dir, DWORD access);

// Removes the run folders in the lasting folder (its path ending in a
// backslash, and a handle from OpenPlainFolder with FILE_LIST_DIRECTORY)
// that no running player holds: the plain files in each (never a subfolder,
// never through a reparse point), then the folder.
void SweepRunFolders(const std::wstring& lasting, HANDLE lastingHandle);

class MediaFolders {
 public:
  // temp: the temporary path as the core names it (ANSI), ending in '\'.
  explicit MediaFolders(const std::string& temp);
  // Removes the files this run made in its folder that are still there, then the folder.
  ~MediaFolders();
  MediaFolders(const MediaFolders&) = delete;
  MediaFolders& operator=(const MediaFolders&) = delete;

  // This run's folder, ending in '\'; empty when none could be made.
  const std::string& PicturesPath() const { return pictures_; }
  // The lasting folder, or this run's when there is none.
  const std::string& MusicPath() const { return music_; }

  // A file the player has made or removed (any path; those in this run's
  // folder are kept track of).
  void Created(const std::string& path);
  void Removed(const std::string& path);

 private:
  std::string pictures_;
  std::string music_;
  HANDLE lastingHandle_ = INVALID_HANDLE_VALUE;
  HANDLE runHandle_ = INVALID_HANDLE_VALUE;
  // The files made in this run's folder and not yet removed, by their lower-cased
  // path (the file system ignores case).
  std::map<std::wstring, std::wstring> created_;
};

}  // namespace slidesaver::win32
