#include "player/PictureDecoding.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <unordered_map>

#include "platform/ShowFailure.h"

namespace slidesaver {

namespace {

// The header of a picture file; an unreadable file gives an empty one.
std::optional<PictureHeader> ReadHeaderOf(Platform& platform, const std::string& path) {
  std::unique_ptr<ReadableFile> file = platform.OpenForReading(path);
  if (!file) return std::nullopt;
  return ReadPictureHeader(*file);
}

}  // namespace

std::optional<PictureSize> DeclaredPictureSize(Platform& platform, const std::string& path) {
  const std::optional<PictureHeader> header = ReadHeaderOf(platform, path);
  return header ? header->Size : std::nullopt;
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
    const std::optional<PictureHeader> header = ReadHeaderOf(platform, job.path);
    if (!header) continue;  // cannot be opened: the decoder says why
    if (const std::optional<std::string> refusal = PictureRefusal(*header, job.path)) {
      job.failure = std::make_exception_ptr(ShowFailure(*refusal, "Form1"));
      continue;
    }
    const std::optional<PictureSize>& size = header->Size;
    total += PictureBytes(*size);
    largest = std::max(largest, PictureBytes(*size));
  }
  if (memoryLimit != 0 && total > memoryLimit) {
    // Reported for the first slide, since no slide alone is at fault.
    throw ShowFailure("The show's pictures need " + std::to_string(total >> 20) + " MiB, more than the " +
                          std::to_string(memoryLimit >> 20) + " MiB this machine can spare now.",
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
      if (job.failure || j > firstFailure.load() || platform.StopPending()) continue;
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
  if (platform.StopPending()) throw StopBeforeShow{};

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
