#include "player/PictureDecoding.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <unordered_map>

#include "platform/ShowFailure.h"

namespace slidesaver {

namespace {

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t BigEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint16_t LittleEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::int32_t LittleEndian32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                                   (std::uint32_t{p[3]} << 24));
}

std::optional<PictureSize> JpegSize(ReadableFile& file) {
  // Walk the marker segments up to the first start-of-frame.
  std::uint64_t offset = 2;
  std::uint8_t b[9];
  for (int segments = 0; segments < 100000; ++segments) {
    if (!file.ReadAt(offset, b, 2)) return std::nullopt;
    if (b[0] != 0xFF) return std::nullopt;
    const std::uint8_t marker = b[1];
    if (marker == 0xFF) {  // fill byte
      offset += 1;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
      offset += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // end or scan before any frame
    if (!file.ReadAt(offset + 2, b + 2, 2)) return std::nullopt;
    const std::uint16_t length = BigEndian16(b + 2);
    if (length < 2) return std::nullopt;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 7 || !file.ReadAt(offset + 4, b + 4, 5)) return std::nullopt;
      return PictureSize{BigEndian16(b + 7), BigEndian16(b + 5)};
    }
    offset += 2 + static_cast<std::uint64_t>(length);
  }
  return std::nullopt;
}

std::optional<PictureSize> GifSize(ReadableFile& file) {
  std::uint8_t b[10];
  if (!file.ReadAt(6, b, 7)) return std::nullopt;
  PictureSize size{LittleEndian16(b), LittleEndian16(b + 2)};
  std::uint64_t offset = 13;
  if (b[4] & 0x80) offset += 3ull << ((b[4] & 0x07) + 1);
  // Skip extensions up to the first image descriptor.
  for (int blocks = 0; blocks < 100000; ++blocks) {
    if (!file.ReadAt(offset, b, 1)) return size;
    if (b[0] == 0x2C) {
      if (!file.ReadAt(offset + 5, b, 4)) return size;
      size.Width = std::max<std::int64_t>(size.Width, LittleEndian16(b));
      size.Height = std::max<std::int64_t>(size.Height, LittleEndian16(b + 2));
      return size;
    }
    if (b[0] != 0x21) return size;
    offset += 2;
    for (;;) {
      if (!file.ReadAt(offset, b, 1)) return size;
      offset += 1 + b[0];
      if (b[0] == 0) break;
    }
  }
  return size;
}

std::optional<PictureSize> BmpSize(ReadableFile& file) {
  std::uint8_t b[12];
  if (!file.ReadAt(14, b, 12)) return std::nullopt;
  const std::int32_t headerSize = LittleEndian32(b);
  if (headerSize == 12) return PictureSize{LittleEndian16(b + 4), LittleEndian16(b + 6)};
  const std::int64_t height = LittleEndian32(b + 8);
  return PictureSize{LittleEndian32(b + 4), height < 0 ? -height : height};
}

std::uint64_t PictureBytes(const PictureSize& size) {
  return static_cast<std::uint64_t>(size.Width) * static_cast<std::uint64_t>(size.Height) * sizeof(Pixel);
}

}  // namespace

namespace {

// What the first bytes of a picture file tell: its format and declared size.
struct PictureHeader {
  bool readable = false;  // the file could be opened and holds 8 bytes at least
  bool known = false;     // one of the four formats the players show
  std::optional<PictureSize> size;
};

PictureHeader ReadPictureHeader(Platform& platform, const std::string& path) {
  PictureHeader header;
  std::unique_ptr<ReadableFile> file = platform.OpenForReading(path);
  if (!file) return header;
  std::uint8_t magic[24] = {};
  const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(file->Size(), sizeof magic));
  if (got < 8 || !file->ReadAt(0, magic, got)) return header;
  header.readable = true;
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  header.known = true;
  if (std::equal(kPng, kPng + 8, magic)) {
    if (got >= 24 && std::equal(magic + 12, magic + 16, "IHDR")) {
      header.size = PictureSize{BigEndian32(magic + 16), BigEndian32(magic + 20)};
    }
  } else if (magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
    header.size = JpegSize(*file);
  } else if (std::equal(magic, magic + 6, "GIF87a") || std::equal(magic, magic + 6, "GIF89a")) {
    header.size = GifSize(*file);
  } else if (magic[0] == 'B' && magic[1] == 'M') {
    header.size = BmpSize(*file);
  } else {
    header.known = false;
  }
  return header;
}

}  // namespace

std::optional<PictureSize> DeclaredPictureSize(Platform& platform, const std::string& path) {
  return ReadPictureHeader(platform, path).size;
}

std::vector<PictureRef> DecodeSlidePictures(Platform& platform, const ShowData& show, const std::string& tempDir,
                                            unsigned threads, std::uint64_t memoryLimit) {
  const std::int32_t count = show.SlideCount;  // the bound is taken once
  if (count <= 0) throw ShowFailure("The show has no slides (SlideCount " + std::to_string(count) + ").", "Form1");

  // One job per distinct name, in the order of the slides that first name it.
  struct Job {
    std::string path;
    PictureRef picture;
    std::exception_ptr failure;
  };
  // A SlideCount beyond the stored records fails at the first index without
  // one; nothing is sized by the count itself, so no count can exhaust memory.
  const std::size_t examined = std::min<std::size_t>(static_cast<std::size_t>(count), show.Slides.size() + 1);
  std::vector<Job> jobs;
  std::vector<std::size_t> jobOfSlide(examined);
  std::unordered_map<std::string, std::size_t> jobOfName;
  for (std::size_t i = 0; i < examined; ++i) {
    const SlideInfo* slide = show.Slide(static_cast<std::int64_t>(i));
    Job failed;
    if (slide == nullptr) {
      failed.failure = std::make_exception_ptr(ShowFailure("Slide " + std::to_string(i) + " has no stored record.", "Form1"));
    } else if (!IsPlainFileName(slide->FileName)) {
      failed.failure = std::make_exception_ptr(
          ShowFailure("Slide " + std::to_string(i) + " has a picture name that is not a plain file name.", "Form1"));
    } else {
      const auto [it, fresh] = jobOfName.try_emplace(slide->FileName, jobs.size());
      if (fresh) jobs.push_back(Job{tempDir + slide->FileName, nullptr, nullptr});
      jobOfSlide[i] = it->second;
      continue;
    }
    jobOfSlide[i] = jobs.size();
    jobs.push_back(std::move(failed));
  }

  // Sizes first: a picture beyond the limits is refused before any pixel is
  // allocated, and so is a show whose pictures would not fit together.
  std::uint64_t total = 3 * static_cast<std::uint64_t>(std::max(show.PictureWidth, 0)) *
                        static_cast<std::uint64_t>(std::max(show.PictureHeight, 0)) * sizeof(Pixel);
  std::uint64_t largest = 0;
  for (Job& job : jobs) {
    if (job.failure) continue;
    const PictureHeader header = ReadPictureHeader(platform, job.path);
    if (header.readable && !header.known) {
      // Every player shows these four formats and no other, and only their
      // sizes can be checked before decoding.
      job.failure = std::make_exception_ptr(
          ShowFailure("The picture " + job.path + " is not a JPEG, PNG, GIF or BMP picture.", "Form1"));
      continue;
    }
    const std::optional<PictureSize>& size = header.size;
    if (!size) continue;  // unreadable or a broken header: the decoder has the say
    if (size->Width > kMaxPictureSide || size->Height > kMaxPictureSide ||
        size->Width * size->Height > kMaxPicturePixels) {
      job.failure = std::make_exception_ptr(ShowFailure(
          "The picture " + job.path + " declares " + std::to_string(size->Width) + " x " +
              std::to_string(size->Height) + " pixels; at most " + std::to_string(kMaxPictureSide) +
              " on a side and " + std::to_string(kMaxPicturePixels) + " in all can be shown.",
          "Form1"));
      continue;
    }
    total += PictureBytes(*size);
    largest = std::max(largest, PictureBytes(*size));
  }
  if (memoryLimit != 0 && total > memoryLimit) {
    // Reported for the first slide, since no slide alone is at fault.
    throw ShowFailure("The show's pictures need " + std::to_string(total >> 20) + " MiB, more than the " +
                          std::to_string(memoryLimit >> 20) + " MiB this machine has.",
                      "Form1");
  }

  // Jobs run in slide order; once one has failed, the ones after it need not
  // be decoded, since the failure reported is the first in slide order.
  std::atomic<std::size_t> firstFailure{jobs.size()};
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    if (jobs[j].failure) {
      firstFailure = j;
      break;
    }
  }
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t j = next++; j < jobs.size(); j = next++) {
      Job& job = jobs[j];
      if (job.failure || j > firstFailure.load()) continue;
      try {
        job.picture = platform.LoadPicture(job.path);
      } catch (...) {
        job.failure = std::current_exception();
        std::size_t seen = firstFailure.load();
        while (j < seen && !firstFailure.compare_exchange_weak(seen, j)) {
        }
      }
    }
  };
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, jobs.size()));
  // Each decoder in flight holds a working copy about the size of its picture:
  // together they may take an eighth of what the decoded pictures take, or
  // 8 MiB, whichever is more, so a small show starts in little more memory
  // than its pictures need and a large one still uses every core.
  if (largest > 0) {
    const std::uint64_t inFlight = std::max<std::uint64_t>(8ull << 20, total / 8);
    threads = static_cast<unsigned>(std::clamp<std::uint64_t>(inFlight / largest, 1, threads));
  }
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();

  for (std::size_t i = 0; i < examined; ++i) {
    const Job& job = jobs[jobOfSlide[i]];
    if (job.failure) std::rethrow_exception(job.failure);
  }
  // Every slide has its picture: examined is the whole count.
  std::vector<PictureRef> pictures(examined);
  for (std::size_t i = 0; i < examined; ++i) pictures[i] = jobs[jobOfSlide[i]].picture;
  return pictures;
}

}  // namespace slidesaver
