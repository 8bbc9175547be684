#include "player/SlidePictures.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ShowFailure.h"

namespace slidesaver {

namespace {

constexpr std::uint64_t kDefaultBudget = std::uint64_t{512} << 20;
// What the pictures held ahead may take: a few pictures' worth.
constexpr std::uint64_t kAheadBytes = std::uint64_t{32} << 20;
// The slide on show and the next two are always held.
constexpr std::size_t kSlidesAlwaysHeld = 3;
constexpr unsigned kAheadThreads = 4;

}  // namespace

std::uint64_t PictureBudget(std::uint64_t availableMemory) {
  if (const char* text = std::getenv("SLIDESAVER_PICTURE_BUDGET"); text != nullptr && *text != '\0') {
    char* end = nullptr;
    const unsigned long long bytes = std::strtoull(text, &end, 10);
    if (*end == '\0' && text[0] != '-') return bytes;
  }
  return availableMemory == 0 ? kDefaultBudget : std::min(kDefaultBudget, availableMemory / 8);
}

SlidePictures::SlidePictures(Platform& platform, const ShowData& show, const std::string& tempDir,
                             std::uint64_t budget, unsigned threads, std::uint64_t memoryLimit,
                             std::int32_t firstSlide)
    : platform_(platform), plan_(PlanSlidePictures(platform, show, tempDir)) {
  const std::size_t slides = plan_.PictureOfSlide.size();
  entries_.resize(plan_.Pictures.size());
  if (plan_.Total <= budget) {
    DecodePlannedPictures(platform_, plan_, DecodersWithin(show, plan_.Total, WorkOf(plan_), threads, memoryLimit));
    plan_.ThrowFirstFailure();
    for (std::size_t j = 0; j < entries_.size(); ++j) {
      entries_[j].state = State::Ready;
      entries_[j].wanted = true;
      entries_[j].picture = std::move(plan_.Pictures[j].Decoded);
    }
    return;
  }

  // Too large to hold at once: what can be told without decoding is told
  // now. A file that is missing or too short to be a picture goes to the
  // decoder now, which refuses it at once in its own words, since nothing
  // else would tell it before its turn.
  ahead_ = true;
  aheadBytes_ = std::min(budget, kAheadBytes);
  // What is held at most: the ahead bytes or the three slides always held,
  // the slide just shown (drawn from until the next cycle) and what the
  // decoder keeps of released pictures. Each decode running may be one of a
  // picture no longer held: it counts whole, with its working copies. The
  // show's thread is one of the decoders.
  std::uint64_t largest = 0;
  std::vector<std::uint64_t> costs;
  for (const PlannedPicture& picture : plan_.Pictures) {
    largest = std::max(largest, picture.Bytes);
    costs.push_back(picture.Bytes + picture.Work);
  }
  const std::uint64_t held =
      std::max(aheadBytes_, kSlidesAlwaysHeld * largest) + largest + platform_.KeptPictureBytes(largest);
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  const unsigned decoders = DecodersWithin(show, held, std::move(costs), std::min(threads, kAheadThreads) + 1, memoryLimit);
  for (PlannedPicture& picture : plan_.Pictures) {
    if (platform_.StopPending()) throw StopBeforeShow{};
    if (picture.Failure || picture.Readable) continue;
    try {
      platform_.LoadPicture(picture.Path);
    } catch (...) {
      picture.Failure = std::current_exception();
    }
  }
  plan_.ThrowFirstFailure();

  // Without any worker the show's thread decodes each picture at its turn.
  StartThreads(platform_, workers_, decoders - 1, [this] { Work(); });
  try {
    MoveTo(firstSlide);
    // The first slides' pictures before the window shows; a failure among
    // them is the first in show order.
    std::vector<std::int32_t> first;
    {
      std::lock_guard lock(mutex_);
      for (std::size_t k = 0; k < slides; ++k) {
        const std::size_t i = (static_cast<std::size_t>(firstSlide) + k) % slides;
        if (!entries_[plan_.PictureOfSlide[i]].wanted) break;
        first.push_back(static_cast<std::int32_t>(i));
      }
    }
    for (const std::int32_t slide : first) {
      if (platform_.StopPending()) throw StopBeforeShow{};
      At(slide);
    }
    // From now on the workers decode while the show runs: below its priority.
    {
      std::lock_guard lock(mutex_);
      background_ = true;
    }
  } catch (...) {
    StopWorkers();  // no destructor runs for an object not made
    throw;
  }
}

SlidePictures::~SlidePictures() { StopWorkers(); }

void SlidePictures::StopWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

void SlidePictures::MoveTo(std::int32_t slide) {
  if (!ahead_) return;
  const std::size_t slides = plan_.PictureOfSlide.size();
  std::vector<PictureRef> released;  // freed once the lock is let go
  {
    std::lock_guard lock(mutex_);
    for (Entry& entry : entries_) entry.wanted = false;
    // The slides from this one onwards, wrapping, as far as the ahead bytes reach.
    std::vector<std::size_t> order;
    std::uint64_t bytes = 0;
    for (std::size_t k = 0; k < slides; ++k) {
      const std::size_t j = plan_.PictureOfSlide[(static_cast<std::size_t>(slide) + k) % slides];
      if (entries_[j].wanted) continue;
      const std::uint64_t size = plan_.Pictures[j].Bytes;
      if (k >= kSlidesAlwaysHeld && bytes + size > aheadBytes_) break;
      entries_[j].wanted = true;
      bytes += size;
      order.push_back(j);
    }
    for (Entry& entry : entries_) {
      if (entry.wanted) continue;
      if (entry.state == State::Ready || entry.state == State::Failed || entry.state == State::Queued) {
        released.push_back(std::move(entry.picture));
        entry.failure = nullptr;
        entry.state = State::Idle;
      }
    }
    queue_.clear();
    for (const std::size_t j : order) {
      Entry& entry = entries_[j];
      if (entry.state == State::Idle) entry.state = State::Queued;
      if (entry.state == State::Queued) queue_.push_back(j);
    }
  }
  changed_.notify_all();
  released.clear();
  // What the released pictures and the decodes since the last move freed
  // goes back to the system here, on the show's thread, never on a worker.
  platform_.ReturnFreedMemory();
}

PictureRef SlidePictures::At(std::int32_t slide) {
  const std::size_t j = plan_.PictureOfSlide[static_cast<std::size_t>(slide)];
  std::unique_lock lock(mutex_);
  Entry& entry = entries_[j];
  for (;;) {
    if (entry.state == State::Ready) return entry.picture;
    if (entry.state == State::Failed) std::rethrow_exception(entry.failure);
    if (entry.state == State::Decoding) {
      changed_.wait(lock);
      continue;
    }
    // Not begun: the show's thread would only wait, so it decodes it itself.
    entry.wanted = true;
    DecodeHere(lock, j);
  }
}

void SlidePictures::DecodeHere(std::unique_lock<std::mutex>& lock, std::size_t j) {
  entries_[j].state = State::Decoding;
  queue_.erase(std::remove(queue_.begin(), queue_.end(), j), queue_.end());
  const std::string& path = plan_.Pictures[j].Path;
  lock.unlock();
  PictureRef picture;
  std::exception_ptr failure;
  try {
    picture = platform_.LoadPicture(path);
  } catch (...) {
    failure = std::current_exception();
  }
  lock.lock();
  Entry& entry = entries_[j];
  if (entry.wanted) {
    entry.picture = std::move(picture);
    entry.failure = failure;
    entry.state = failure ? State::Failed : State::Ready;
  } else {
    entry.state = State::Idle;  // moved past while it was decoded
  }
  changed_.notify_all();
  if (!entry.wanted) {
    lock.unlock();
    picture.reset();
    lock.lock();
  }
}

void SlidePictures::Work() {
  std::unique_lock lock(mutex_);
  bool lowered = false;
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    // The first slides are decoded at full priority, since the window waits
    // for them; a thread's priority, once lowered, stays so.
    if (background_ && !lowered) {
      lowered = true;
      lock.unlock();
      platform_.LowerThreadPriority();
      lock.lock();
      continue;
    }
    DecodeHere(lock, queue_.front());
  }
}

std::size_t SlidePictures::Held() {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& entry) { return entry.picture != nullptr; }));
}

std::size_t SlidePictures::Wanted() {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& entry) { return entry.wanted; }));
}

}  // namespace slidesaver
