/*
 * Derives a key from a show's contents, and keeps under that key a one-line text saying where the
 * next run should begin. The constructor reads and parses that text once and settles the starting
 * slide. Each later call to Shown rewrites the text with the slide that follows. Parsing is
 * strict, and a text that fails it counts as no record, so the show begins at slide 0.
 */
#include "player/ShowProgress.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

namespace slidesaver {

namespace {

constexpr char kRecordTag[] = "slidesaver-progress";

// FNV-1a over the bytes given, so that every build names a show the same way.
class ShowHash {
 public:
  void Bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) hash_ = (hash_ ^ p[i]) * 0x100000001B3ull;
  }
  // Always feeds eight bytes, lowest first, so the hash does not depend on the machine's byte
  // order.
  void Number(std::uint64_t value) {
    unsigned char bytes[8];
    for (unsigned char& b : bytes) {
      b = static_cast<unsigned char>(value & 0xFF);
      value >>= 8;
    }
    Bytes(bytes, sizeof bytes);
  }
  // The length goes in first, so that neighbouring texts cannot run together: "ab" then "c" hashes
  // differently from "a" then "bc".
  void Text(std::string_view text) {
    Number(text.size());
    Bytes(text.data(), text.size());
  }
  std::uint64_t Value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

struct Record {
  std::int32_t first = 0;
  std::int64_t started = 0;
  std::int32_t next = 0;
};

template <typename Number>
bool ReadNumber(std::string_view text, Number& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // The whole field must be consumed: "12x" stops early and is refused, as is a value too large
  // for the type.
  return !text.empty() && error == std::errc() && stop == end;
}

// "slidesaver-progress KEY FIRST STARTED NEXT\n", exactly.
std::optional<Record> ParseRecord(std::string_view text, std::string_view key) {
  if (text.empty() || text.back() != '\n') return std::nullopt;
  text.remove_suffix(1);
  std::vector<std::string_view> fields;
  for (std::size_t at = 0;;) {
    const std::size_t space = text.find(' ', at);
    // Two spaces in a row give an empty field, which then fails the checks below.
    fields.push_back(text.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at));
    if (space == std::string_view::npos) break;
    at = space + 1;
  }
  Record record;
  if (fields.size() != 5 || fields[0] != kRecordTag || fields[1] != key || !ReadNumber(fields[2], record.first) ||
      !ReadNumber(fields[3], record.started) || !ReadNumber(fields[4], record.next)) {
    return std::nullopt;
  }
  return record;
}

// How far apart two calendar times are, for any two values a record may hold.
std::uint64_t Distance(std::int64_t a, std::int64_t b) {
  // Offset into unsigned order, where a difference cannot overflow.
  const std::uint64_t ua = static_cast<std::uint64_t>(a) ^ (std::uint64_t{1} << 63);
  const std::uint64_t ub = static_cast<std::uint64_t>(b) ^ (std::uint64_t{1} << 63);
  // For -1 and 0 this gives 1; even the two extremes of the type are 2^64 - 1 apart, which still
  // fits.
  return ua > ub ? ua - ub : ub - ua;
}

}  // namespace

std::string ShowProgressKey(const ShowData& show) {
  ShowHash hash;
  hash.Number(static_cast<std::uint32_t>(show.PictureWidth));
  hash.Number(static_cast<std::uint32_t>(show.PictureHeight));
  hash.Number(static_cast<std::uint32_t>(show.BackColor));
  hash.Number(static_cast<std::uint32_t>(show.SlideCount));
  // Ends at SlideCount or at the last stored record, whichever comes first.
  for (std::int64_t i = 0; const SlideInfo* slide = show.Slide(i); ++i) {
    hash.Text(slide->FileName);
    hash.Number(static_cast<std::uint32_t>(slide->ShowTime));
    hash.Number(static_cast<std::uint32_t>(slide->OffsetX));
    hash.Number(static_cast<std::uint32_t>(slide->OffsetY));
    hash.Number(static_cast<std::uint32_t>(slide->EffectNo));
    hash.Number(slide->FileData.Length());
  }
  // Sixteen digits and the terminating NUL.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash.Value()));
  return text;
}

ShowProgress::ShowProgress(Platform& platform, const ShowData& show)
    : platform_(platform),
      slideCount_(show.SlideCount),
      key_(ShowProgressKey(show)),
      started_(0) {
  name_ = "progress-" + key_;
  try {
    started_ = platform_.ProcessStartTime();
    const std::optional<Record> record = ParseRecord(platform_.ReadKeptText(name_), key_);
    if (!record) return;
    // Started together with the player that kept it: the same first slide.
    const std::int32_t slide =
        Distance(record->started, started_) < static_cast<std::uint64_t>(kStartedTogetherMs) ? record->first
                                                                                            : record->next;
    // With no slides every value fails this test, which leaves 0.
    first_ = (slide >= 0 && slide < slideCount_) ? slide : 0;
  } catch (...) {
    first_ = 0;  // nothing to be read: the show begins at its first slide
  }
}

void ShowProgress::Shown(std::int32_t index) {
  if (platform_.StopPending()) return;
  // The last slide wraps round: with 4 slides, index 3 keeps 0 as the next.
  const std::int32_t next = (index == slideCount_ - 1) ? 0 : index + 1;
  // The longest record takes 82 characters and the NUL.
  char text[128];
  std::snprintf(text, sizeof text, "%s %s %d %lld %d\n", kRecordTag, key_.c_str(), first_,
                static_cast<long long>(started_), next);
  // A show of one slide gives the same text each time, so it is kept only once.
  if (kept_ == text) return;
  platform_.KeepText(name_, text);
  // Set only after KeepText has returned, so if that throws, the same text is tried again at the
  // next call.
  kept_ = text;
}

}  // namespace slidesaver
