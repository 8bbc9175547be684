// A show file with the figures of a typical packaged show, made wholly by
// code: 640 x 480 black canvas, 39 slides over 26 JPEG pictures named by the
// index of the first slide that shows each, and an 11203-byte MIDI tune.
//
//   file length 421654, block of 368406 bytes at offset 53248 (before it,
//   53248 bytes of filler standing for the player)
//   slide 0: "0", 1000 ms, offset (-1, -1), code 3, a JPEG of exactly 1312 bytes
//   slides 7, 10, ..., 34 repeat "4"; 35 repeats "3"; 37 "1"; 38 "0" (each with
//   the one-byte placeholder)
//   640 x 480 pictures are drawn at (-1, -1), 573 x 402 ones at (33, 38)
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "show/ShowData.h"

namespace slidesaver::authoring {

inline constexpr std::uint64_t kSampleFileLength = 421654;
inline constexpr std::uint64_t kSampleBlockLength = 368406;
inline constexpr std::uint64_t kSamplePlayerLength = 53248;
inline constexpr std::size_t kSampleMusicLength = 11203;
inline constexpr std::size_t kSampleFirstPictureLength = 1312;

// The show's data, as a reader returns it. Built once, then shared.
const ShowData& SampleShowData();

// The whole file: filler for the player, then the block. Built once.
const std::vector<std::uint8_t>& SampleShowFile();

// Writes the file (mode as the process creates files).
void WriteSampleShow(const std::filesystem::path& path);

}  // namespace slidesaver::authoring
