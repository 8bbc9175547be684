#include "player/PictureDecoding.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <thread>
#include <unordered_map>

#include "platform/ShowFailure.h"

namespace slidesaver {

std::vector<std::uint64_t> WorkOf(const PicturePlan& plan) {
  std::vector<std::uint64_t> work;
  for (const PlannedPicture& picture : plan.Pictures) work.push_back(picture.Work);
  return work;
}

PicturePlan PlanSlidePictures(Platform& platform, const ShowData& show, const std::string& tempDir) {
  const std::int32_t count = show.SlideCount;  // the bound is taken once
  if (count <= 0) throw ShowFailure("The show has no slides (SlideCount " + std::to_string(count) + ").", "Form1");

  // One picture per distinct name, in the order of the slides that first name it.
  PicturePlan plan;
  std::vector<PlannedPicture>& jobs = plan.Pictures;
  // A SlideCount beyond the stored records fails at the first index without
  // one; nothing is sized by the count itself, so no count can exhaust memory.
  const std::size_t examined = std::min<std::size_t>(static_cast<std::size_t>(count), show.Slides.size() + 1);
  plan.PictureOfSlide.resize(examined);
  std::unordered_map<std::string, std::size_t> jobOfName;
  for (std::size_t i = 0; i < examined; ++i) {
    const SlideInfo* slide = show.Slide(static_cast<std::int64_t>(i));
    PlannedPicture failed;
    if (slide == nullptr) {
      failed.Failure = std::make_exception_ptr(ShowFailure("Slide " + std::to_string(i) + " has no stored record.", "Form1"));
    } else if (!IsPlainFileName(slide->FileName)) {
      failed.Failure = std::make_exception_ptr(
          ShowFailure("Slide " + std::to_string(i) + " has a picture name that is not a plain file name.", "Form1"));
    } else {
      const auto [it, fresh] = jobOfName.try_emplace(slide->FileName, jobs.size());
      if (fresh) {
        jobs.emplace_back();
        jobs.back().Path = tempDir + slide->FileName;
      }
      plan.PictureOfSlide[i] = it->second;
      continue;
    }
    plan.PictureOfSlide[i] = jobs.size();
    jobs.push_back(std::move(failed));
  }

  // Sizes first: a picture beyond the limits is refused before any pixel is
  // allocated. Each header is a file opened and read, so a stop is looked
  // for before each one: thousands of them take a while.
  for (PlannedPicture& job : jobs) {
    if (platform.StopPending()) throw StopBeforeShow{};
    if (job.Failure) continue;
    const std::optional<PictureHeader> header = ReadPictureHeader(platform, job.Path);
    job.Readable = header.has_value();
    if (!header) continue;  // cannot be opened: the decoder says why
    if (const std::optional<std::string> refusal = PictureRefusal(*header, job.Path)) {
      job.Failure = std::make_exception_ptr(ShowFailure(*refusal, "Form1"));
      continue;
    }
    job.Bytes = PictureBytes(*header->Size);
    job.Work = platform.PictureDecodingWorkBytes(*header);
    plan.Total += job.Bytes;
  }
  return plan;
}

void PicturePlan::ThrowFirstFailure() const {
  for (const std::size_t picture : PictureOfSlide) {
    const PlannedPicture& job = Pictures[picture];
    if (job.Failure) std::rethrow_exception(job.Failure);
  }
}

void StartThreads(Platform& platform, std::vector<std::thread>& pool, unsigned count,
                      const std::function<void()>& work) {
  for (unsigned t = 0; t < count; ++t) {
    try {
      pool.push_back(platform.StartThread(work));
    } catch (const std::exception&) {
      break;  // the threads started so far do the work
    }
  }
}

void DecodePlannedPictures(Platform& platform, PicturePlan& plan, unsigned threads) {
  std::vector<PlannedPicture>& jobs = plan.Pictures;
  // Jobs run in slide order; once one has failed, the ones after it need not
  // be decoded, since the failure reported is the first in slide order.
  std::atomic<std::size_t> firstFailure{jobs.size()};
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    if (jobs[j].Failure) {
      firstFailure = j;
      break;
    }
  }
  std::atomic<std::size_t> next{0};
  const std::function<void()> work = [&] {
    for (std::size_t j = next++; j < jobs.size(); j = next++) {
      PlannedPicture& job = jobs[j];
      if (job.Failure || j > firstFailure.load() || platform.StopPending()) continue;
      try {
        job.Decoded = platform.LoadPicture(job.Path);
      } catch (...) {
        job.Failure = std::current_exception();
        std::size_t seen = firstFailure.load();
        while (j < seen && !firstFailure.compare_exchange_weak(seen, j)) {
        }
      }
    }
  };
  // Every core decodes unless the caller has counted fewer: each decoder in
  // flight holds one picture's working copy beside the pictures themselves.
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, jobs.size()));
  std::vector<std::thread> pool;
  // The show's own thread is one of them; a thread that cannot be started
  // leaves its share to the others.
  if (threads > 1) StartThreads(platform, pool, threads - 1, work);
  work();
  for (std::thread& thread : pool) thread.join();
  platform.ReturnFreedMemory();
  if (platform.StopPending()) throw StopBeforeShow{};
}

unsigned DecodersWithin(const ShowData& show, std::uint64_t held, std::vector<std::uint64_t> costs, unsigned threads,
                        std::uint64_t memoryLimit) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(std::clamp<std::size_t>(costs.size(), 1, threads));
  std::sort(costs.begin(), costs.end(), std::greater<>());
  costs.resize(std::max<std::size_t>(costs.size(), 1));
  // The three surfaces besides the pictures, and one decode at least.
  std::uint64_t total = held + costs[0] +
                        3 * static_cast<std::uint64_t>(std::max(show.PictureWidth, 0)) *
                            static_cast<std::uint64_t>(std::max(show.PictureHeight, 0)) * sizeof(Pixel);
  if (memoryLimit != 0 && total > memoryLimit) {
    // Reported for the first slide, since no slide alone is at fault.
    throw ShowFailure("The show's pictures need " + std::to_string(total >> 20) + " MiB, more than the " +
                          std::to_string(memoryLimit >> 20) + " MiB this machine can spare now.",
                      "Form1");
  }
  unsigned decoders = 1;
  while (decoders < threads && (memoryLimit == 0 || total + costs[decoders] <= memoryLimit)) {
    total += costs[decoders];
    ++decoders;
  }
  return decoders;
}

std::vector<PictureRef> DecodeSlidePictures(Platform& platform, const ShowData& show, const std::string& tempDir,
                                            unsigned threads, std::uint64_t memoryLimit) {
  PicturePlan plan = PlanSlidePictures(platform, show, tempDir);
  DecodePlannedPictures(platform, plan, DecodersWithin(show, plan.Total, WorkOf(plan), threads, memoryLimit));
  plan.ThrowFirstFailure();
  // Every slide has its picture: examined is the whole count.
  std::vector<PictureRef> pictures(plan.PictureOfSlide.size());
  for (std::size_t i = 0; i < pictures.size(); ++i) pictures[i] = plan.Pictures[plan.PictureOfSlide[i]].Decoded;
  return pictures;
}

}  // namespace slidesaver
