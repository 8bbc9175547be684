#include "authoring/pictures/PictureBatch.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif


namespace slidesaver::authoring {

const PictureWork& LibraryPictureWork() {
  static const PictureWork work{
      [](const PictureJob& job) {
        PreparationSettings settings = job.settings;
        if (job.asStored) settings.fit = Fit::None;
        return PreparationMemory(job.file, settings);
      },
      [](const PictureJob& job) {
        if (job.asStored) {
          const StoredPictureSize size = CheckPictureAsStored(job.file);
          return PreparedPicture{{}, size.width, size.height, true};
        }
        return PreparePicture(job.file, job.settings);
      }};
  return work;
}

void PreparePicturesInOrder(const std::vector<PictureJob>& jobs, bool stopAtFailure,
                            const std::function<void(std::size_t, PictureOutcome&)>& take, ProgressBar* progress,
                            const BatchLimits& limits, const PictureWork& work) {
  if (jobs.empty()) return;
  StartPictureLibrary();
#if defined(__GLIBC__)
  // Pixel buffers go straight to the system and back: with the threshold the
  // allocator moves up by itself, a picture's freed buffers stay in a
  // thread's heap between smaller blocks that pin them, and a pack's memory
  // grows with the number of pictures.
  static std::once_flag fixed;
  std::call_once(fixed, [] { mallopt(M_MMAP_THRESHOLD, 128 * 1024); });
#endif
  struct Slot {
    PictureOutcome outcome;
    bool done = false;
    std::uint64_t charge = 0;  // what it holds of the budget
  };
  std::vector<Slot> slots(jobs.size());
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t claimed = 0;   // jobs taken by a thread
  std::size_t admitted = 0;  // jobs let start, always in job order
  std::uint64_t charged = 0;
  bool failed = false, stopped = false;

  const auto worker = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      // A job is claimed only before a failure, so every job left unclaimed
      // after one comes later than it.
      if (stopped || (stopAtFailure && failed) || claimed >= jobs.size()) return;
      const std::size_t i = claimed++;
      lock.unlock();
      std::uint64_t memory = 0;
      try {
        memory = work.memory(jobs[i]);
      } catch (const std::exception&) {
        memory = 0;  // the preparation says what is wrong with it
      }
      lock.lock();
      // In job order, so the job the caller waits for is never kept out by
      // later ones: when it comes up, every earlier one has been taken.
      changed.wait(lock, [&] {
        return stopped || (admitted == i && (charged == 0 || charged + memory <= limits.memory));
      });
      if (stopped || (stopAtFailure && failed)) {
        ++admitted;
        slots[i].done = true;  // not started
        changed.notify_all();
        continue;
      }
      ++admitted;
      charged += memory;
      slots[i].charge = memory;
      changed.notify_all();
      lock.unlock();
      PictureOutcome outcome;
      try {
        outcome.picture = work.prepare(jobs[i]);
      } catch (const std::exception& e) {
        outcome.error = e.what();
      }
      if (progress != nullptr) progress->Step();
      lock.lock();
      // Prepared, it holds only its bytes until it is taken.
      charged -= slots[i].charge;
      slots[i].charge = outcome.picture ? outcome.picture->bytes.size() : 0;
      charged += slots[i].charge;
      if (!outcome.picture) failed = true;
      slots[i].outcome = std::move(outcome);
      slots[i].done = true;
      changed.notify_all();
    }
  };

  unsigned threads = limits.threads != 0 ? limits.threads : std::max(1u, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, jobs.size()));
  std::vector<std::jthread> pool;
  const auto stop = [&] {
    {
      const std::lock_guard lock(mutex);
      stopped = true;
    }
    changed.notify_all();
    pool.clear();
  };
  try {
    for (unsigned t = 0; t < threads; ++t) {
      pool.emplace_back([&] {
        worker();
        FinishPictureThread();
      });
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      PictureOutcome outcome;
      {
        std::unique_lock lock(mutex);
        // Never claimed after a failure: it will not be started.
        changed.wait(lock, [&] { return slots[i].done || (stopAtFailure && failed && claimed <= i); });
        outcome = std::move(slots[i].outcome);
      }
      take(i, outcome);
#if defined(__GLIBC__)
      // What the pictures' preparation freed goes back to the system, now and
      // then: left in the threads' heaps, it would add up to every thread's
      // largest picture. (Each call walks every heap: not after each picture.)
      if (i % 8 == 7) malloc_trim(0);
#endif
      {
        const std::lock_guard lock(mutex);
        charged -= slots[i].charge;
        slots[i].charge = 0;
      }
      changed.notify_all();
    }
  } catch (...) {
    stop();
    throw;
  }
  stop();
}

std::vector<PictureOutcome> PreparePictures(const std::vector<PictureJob>& jobs, bool stopAtFailure,
                                            ProgressBar* progress, unsigned threads) {
  std::vector<PictureOutcome> outcomes(jobs.size());
  PreparePicturesInOrder(
      jobs, stopAtFailure, [&](std::size_t i, PictureOutcome& outcome) { outcomes[i] = std::move(outcome); }, progress,
      {threads, kPreparationBudget});
  return outcomes;
}

}  // namespace slidesaver::authoring
