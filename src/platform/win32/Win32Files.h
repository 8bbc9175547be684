// The file services of the Windows player, on the wide API.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/Platform.h"

namespace slidesaver::win32 {

// A core path (ANSI bytes) as a wide path for the file API; nothing when it
// does not convert or when its last component names a reserved device.
std::optional<std::wstring> FilePathFromCore(const std::string& path);

std::unique_ptr<ReadableFile> OpenFileForReading(const std::string& path);
bool PathExists(const std::string& path);
bool DeleteOneFile(const std::string& path);
bool WriteFileNew(const std::string& path, std::uint64_t length, const ChunkSource& source);

}  // namespace slidesaver::win32
