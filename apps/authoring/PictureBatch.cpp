#include "PictureBatch.h"

#include <atomic>
#include <thread>

#include "ShowFile.h"

namespace slidesaver::authoring {

namespace {

// A camera photo of 12 MP takes some 20-25 MiB while it is prepared (decoded
// at half size by shrink-on-load, resampled, encoded): eight at once keep a
// pack under 300 MB and still fill the cores the image library keeps busy.
constexpr unsigned kMaxPicturesInFlight = 8;

}  // namespace

std::vector<PictureOutcome> PreparePictures(const std::vector<PictureJob>& jobs, bool stopAtFailure,
                                            ProgressBar* progress, unsigned threads) {
  StartPictureLibrary();
  std::vector<PictureOutcome> outcomes(jobs.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    // The failure test comes before a job is taken, so every job skipped
    // after a failure comes later than the one that failed.
    for (;;) {
      if (stopAtFailure && failed) return;
      const std::size_t i = next++;
      if (i >= jobs.size()) return;
      try {
        if (jobs[i].asStored) {
          const StoredPictureSize size = CheckPictureAsStored(jobs[i].file);
          outcomes[i].picture = PreparedPicture{{}, size.width, size.height, true};
        } else {
          outcomes[i].picture = PreparePicture(jobs[i].file, jobs[i].settings);
        }
      } catch (const std::exception& e) {
        outcomes[i].error = e.what();
        failed = true;
      }
      if (progress != nullptr) progress->Step();
    }
  };
  if (threads == 0) threads = std::min(std::max(1u, std::thread::hardware_concurrency()), kMaxPicturesInFlight);
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, jobs.size()));
  std::vector<std::jthread> pool;
  for (unsigned t = 1; t < threads; ++t) {
    pool.emplace_back([&] {
      work();
      FinishPictureThread();
    });
  }
  work();
  pool.clear();
  return outcomes;
}

}  // namespace slidesaver::authoring
