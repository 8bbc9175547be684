// The headless platform's dealings with the system it runs on: its private
// directory, real files and the decoder of the player built for that system
// (HeadlessSystemPosix.cpp: POSIX and SDL2_image; HeadlessSystemWin32.cpp: the
// wide file API and WIC). Paths are in the core's form: bytes on Linux, the
// ANSI code page on Windows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "platform/Platform.h"

namespace slidesaver::headless {

// A new directory of this process's own, ending in a separator; empty on failure.
std::string MakeOwnDirectory();
// Removes the directory and everything in it.
void RemoveOwnDirectory(const std::string& directory);

std::unique_ptr<ReadableFile> OpenForReading(const std::string& path);
bool FileExists(const std::string& path);
bool RemoveFile(const std::string& path);
bool WriteNewFileFrom(const std::string& path, std::uint64_t length, const ChunkSource& source);
void LowerThreadPriority();
void ReturnFreedMemory();

PictureRef LoadPicture(const std::string& path);
std::uint64_t PictureDecodingWorkBytes(const PictureHeader& header);
std::uint64_t KeptPictureBytes(std::uint64_t largestPicture);

}  // namespace slidesaver::headless

namespace slidesaver {

// A show file's directory and name as the player splits its own path, in the
// core's form; both empty when the path has none.
struct HeadlessProgramFile {
  std::string directory;
  std::string fileName;
};
HeadlessProgramFile HeadlessProgramFileOf(const std::filesystem::path& path);

}  // namespace slidesaver
