#include "PictureBatch.h"

#include <atomic>
#include <thread>

#include "ShowFile.h"

namespace slidesaver::authoring {

std::vector<PictureOutcome> PreparePictures(const std::vector<PictureJob>& jobs, bool stopAtFailure,
                                            ProgressBar* progress, unsigned threads) {
  StartPictureLibrary();
  std::vector<PictureOutcome> outcomes(jobs.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    for (std::size_t i = next++; i < jobs.size(); i = next++) {
      if (stopAtFailure && failed) return;
      try {
        outcomes[i].picture = PreparePicture(jobs[i].file, jobs[i].settings);
      } catch (const std::exception& e) {
        outcomes[i].error = e.what();
        failed = true;
      }
      if (progress != nullptr) progress->Step();
    }
  };
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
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
