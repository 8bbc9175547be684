#include "startup/Module1.h"

#include <cstdint>
#include <optional>

#include "player/Form1.h"
#include "show/ShowDataFile.h"
#include "startup/ExitCleanUp.h"
#include "startup/MediaFiles.h"

namespace slidesaver {

namespace {

constexpr const char* kSaverCaption = "スクリーンセーバー";

// Start-up skips a failing step and goes on with what the earlier steps left.
template <typename Step>
bool Try(Step&& step) {
  try {
    step();
    return true;
  } catch (...) {
    return false;
  }
}

// Media of that many bytes fit in dir with room to spare: they take at most
// half of its free space. A directory whose free space cannot be told is
// taken to have room.
bool HasRoomFor(Platform& platform, const std::string& dir, std::uint64_t bytes) {
  std::optional<std::uint64_t> free;
  if (!Try([&] { free = platform.FreeSpace(dir); }) || !free) return true;
  return bytes <= *free / 2;
}

}  // namespace

std::string SwitchOf(const std::string& argumentText) {
  std::string result = argumentText.substr(0, 2);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string ProgramFilePath(const std::string& directory, const std::string& fileName, char separator) {
  const std::size_t dot = fileName.rfind('.');
  const std::string stem = dot == std::string::npos ? fileName : fileName.substr(0, dot);
  std::string path = directory;
  if (path.empty() || path.back() != separator) path += separator;
  return path + stem + ".scr";
}

std::string TempDirFrom(const std::string& reportedPath, char separator) {
  if (reportedPath.empty() || reportedPath.back() == separator) return reportedPath;
  return reportedPath + separator;
}

void Main(Platform& platform, ProgramState& state) {
  // Single instance, before the command line is looked at.
  bool alone = false;
  if (!Try([&] { alone = platform.AcquireSingleInstance(); }) || !alone) return;

  std::string switchText;
  Try([&] { switchText = SwitchOf(platform.ArgumentText()); });
  if (switchText == "/C") {
    Try([&] { platform.ShowMessageBox("設定項目はありません", kSaverCaption, MessageIcon::Information); });
    return;
  }
  if (switchText == "/A") {
    Try([&] { platform.ShowMessageBox("パスワードの設定は出来ません", kSaverCaption, MessageIcon::Information); });
    return;
  }
  if (switchText != "/S") return;  // "/P", anything else and nothing end at once

  const auto cannotRun = [&] {
    Try([&] { platform.ShowMessageBox("実行できません", "ポルメロ", MessageIcon::Information); });
  };
  std::string reported;
  Try([&] { reported = platform.TemporaryPath(); });
  if (reported.empty()) return cannotRun();
  const char separator = platform.PathSeparator();
  state.TempDir = TempDirFrom(reported, separator);

  std::string programPath;
  Try([&] { programPath = ProgramFilePath(platform.ProgramDirectory(), platform.ProgramFileName(), separator); });
  Try([&] { state.ShowData = ReadShowDataFile(platform, programPath).Show; });

  // The first directory may live in memory, with little room: media that do
  // not fit there go to the disk one, and a show that fits nowhere is not
  // begun at all.
  const std::uint64_t needed = MediaBytes(state.ShowData);
  if (!HasRoomFor(platform, state.TempDir, needed)) {
    std::string disk;
    Try([&] { disk = platform.DiskTemporaryPath(); });
    if (disk.empty()) return cannotRun();
    disk = TempDirFrom(disk, separator);
    if (disk == state.TempDir || !HasRoomFor(platform, disk, needed)) return cannotRun();
    state.TempDir = disk;
  }

  // The music may have a lasting folder of its own beside this run's pictures.
  Try([&] { state.MusicDir = TempDirFrom(platform.MusicDirectory(state.TempDir), separator); });

  // A library that ends the process from inside the show takes the pictures
  // with it all the same.
  const ExitCleanUp pictures([&] { RemovePictures(platform, state.ShowData, state.TempDir); });
  std::int64_t extracted = INT64_MAX;  // all of them, should extraction fail on its way
  Try([&] { extracted = ExtractMedia(platform, state.ShowData, state.TempDir, programPath, state.MusicDir); });
  bool stopped = false;
  Try([&] { stopped = platform.StopPending(); });
  if (stopped) {
    // Asked to end while the files were written: no window, and only the
    // slides that extraction reached can have files.
    Try([&] { RemovePictures(platform, state.ShowData, state.TempDir, extracted); });
    return;
  }

  Form1 form(platform, state, [&] { RemovePictures(platform, state.ShowData, state.TempDir); });
  Try([&] { form.Open(); });
  Try([&] { form.Close(); });
}

}  // namespace slidesaver
