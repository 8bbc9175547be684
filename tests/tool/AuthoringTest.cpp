// The authoring library's pieces: SHA-256, colours, picture encoders and JPEG padding.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "Manifest.h"
#include "PictureBatch.h"
#include "ShowFile.h"
#include "PictureEncoders.h"
#include "PictureMakers.h"
#include "Sha256.h"
#include "ShowInfo.h"
#include "ToolTestSupport.h"
#include "TransitionNames.h"
#include "effects/EffectModule.h"
#include "platform/decode/PictureFileDecoder.h"

namespace slidesaver::authoring {
namespace {

using tooltest::ScratchDir;

// A view without a copy, so the text must outlive its use. A temporary string passed inside a call
// lasts until that full expression ends.
std::span<const std::uint8_t> Span(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Sha256Test, KnownVectors) {
  struct Case {
    std::string input;
    const char* digest;
  };
  // The inputs are 0, 3, 56 and 112 bytes long. SHA-256 works in 64-byte blocks and appends at
  // least 9 bytes, so 56 bytes spill their padding into a second block (56 + 9 = 65), while 112
  // still fit in two.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Sha256Hex(Span(c.input)), c.digest) << c.input;
}

TEST(Sha256Test, MillionAInUnevenPieces) {
  const std::string a(1000000, 'a');
  Sha256 hash;
  std::size_t at = 0;
  // Piece sizes run 1, 4, 13, 40, 121, 364, 72 and so on, staying between 1 and 1021. They cut the
  // input at many places inside a 64-byte block, and since a piece is never 0 the loop always
  // advances.
  for (std::size_t piece = 1; at < a.size(); piece = piece * 3 % 1021 + 1) {
    const std::size_t n = std::min(piece, a.size() - at);
    hash.Update(Span(a.substr(at, n)));
    at += n;
  }
  const auto digest = hash.Final();
  std::string hex;
  for (std::uint8_t b : digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  EXPECT_EQ(hex, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(ColorTest, RedIsTheLowestByte) {
  EXPECT_EQ(ParseColor("#FF0000"), 0x0000FF);
  EXPECT_EQ(ParseColor("#00ff00"), 0x00FF00);
  EXPECT_EQ(ParseColor("#0000FF"), 0xFF0000);
  // Three different bytes show the order: red 0x12 lands lowest and blue 0x56 highest.
  EXPECT_EQ(ParseColor("#123456"), 0x563412);
  // In turn: empty, a digit short, a digit too many, no hash sign, a letter that is no hex digit,
  // and a minus sign. The last has the right length, so a length check with a general number
  // parser would let it through.
  for (const char* bad : {"", "#12345", "#1234567", "123456", "#12345G", "#-12345"}) {
    EXPECT_THROW(ParseColor(bad), AuthoringError) << bad;
  }
}

TEST(NameTextTest, EveryByteRoundTrips) {
  std::string all;
  // Starts at 0, so the text also holds a NUL byte and would be cut short by code that treats it
  // as a C string.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToBytes(BytesToUtf8(all)), all);
  // 0xE9 is taken as code point U+00E9: its top two bits give 0xC0 + 3 = 0xC3, its low six bits
  // 0x80 + 0x29 = 0xA9.
  EXPECT_EQ(BytesToUtf8("\xE9"), "\xC3\xA9");
}

TEST(TransitionNamesTest, AgreeWithTheEffectRegistry) {
  ASSERT_EQ(TransitionNames().size(), 11u);
  EXPECT_EQ(TransitionCode("cut"), 0);
  EXPECT_EQ(TransitionCode("wipe"), std::nullopt);
  EXPECT_STREQ(TransitionNameOf(11), "none");
  // Each registry entry is looked up both ways, so adding or renaming an effect needs the same
  // change in the names, and an added name changes the count asserted above.
  for (const EffectInfo& effect : Effects()) {
    EXPECT_STREQ(TransitionNameOf(effect.code), effect.name);
    EXPECT_EQ(TransitionCode(effect.name), effect.code);
  }
}

// Goes through a real file because the decoder takes a path. Calls with the same name write to the
// same path.
PictureRef Decode(const ScratchDir& dir, const FileBytes& bytes, const std::string& name) {
  tooltest::WriteFileBytes(dir / name, bytes);
  return decode::DecodePictureFile((dir / name).string());
}

// Pure colours, odd sizes: the lossless writers must give back every pixel.
Picture TestCard(int width, int height) {
  Picture picture = SolidPicture(width, height, 0);
  const Pixel colours[] = {MakePixel(255, 0, 0), MakePixel(0, 255, 0), MakePixel(0, 0, 255), MakePixel(255, 255, 255),
                           MakePixel(0, 0, 0),   MakePixel(255, 255, 0), MakePixel(0, 255, 255)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // At x = 4, y = 2 the index is (1 + 10 + 8) % 7 = 5, yellow. The x * y term makes
      // neighbouring rows differ in pattern, so a wrong row length or a flipped picture does not
      // compare equal. Seven colours also fit a GIF palette without loss.
      picture.Pixels[static_cast<std::size_t>(y) * width + x] = colours[(x / 3 + y * 5 + x * y) % 7];
    }
  }
  return picture;
}

TEST(PictureEncodersTest, LosslessFormatsDecodeToTheSamePixels) {
  ScratchDir dir;
  const Picture card = TestCard(97, 61);  // odd width: BMP rows need padding; GIF crosses many clear codes
  struct Case {
    const char* name;
    FileBytes bytes;
  };
  const Case cases[] = {{"card.png", EncodePng(card)}, {"card.bmp", EncodeBmp(card)}, {"card.gif", EncodeGif(card)}};
  for (const Case& c : cases) {
    const PictureRef decoded = Decode(dir, c.bytes, c.name);
    EXPECT_EQ(decoded->Width, 97) << c.name;
    EXPECT_EQ(decoded->Height, 61) << c.name;
    // Whole Pixel values are compared, so the bits above the three colour bytes have to match too.
    EXPECT_EQ(decoded->Pixels, card.Pixels) << c.name;
  }
}

TEST(PictureEncodersTest, GifOfAGradientStaysWithinOnePaletteStep) {
  ScratchDir dir;
  const Picture gradient = LinearGradient(300, 200, MakePixel(250, 20, 90), MakePixel(10, 200, 240), 30);
  const PictureRef decoded = Decode(dir, EncodeGif(gradient), "g.gif");
  // Must stop the test on a mismatch, since the loop below indexes both pictures by the same i.
  ASSERT_EQ(decoded->Pixels.size(), gradient.Pixels.size());
  int worst = 0;
  for (std::size_t i = 0; i < gradient.Pixels.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      const int a = static_cast<int>((gradient.Pixels[i] >> shift) & 0xFF);
      const int b = static_cast<int>((decoded->Pixels[i] >> shift) & 0xFF);
      worst = std::max(worst, std::abs(a - b));
    }
  }
  // The worst difference of any single channel over the whole picture. 51 is 255 / 5, the distance
  // between neighbours when a channel has six evenly spaced levels.
  EXPECT_LE(worst, 51);
}

TEST(PictureEncodersTest, JpegDecodesCloseToTheSource) {
  ScratchDir dir;
  const Picture picture = SolidPicture(64, 48, MakePixel(200, 100, 50));
  for (bool progressive : {false, true}) {
    const PictureRef decoded = Decode(dir, EncodeJpeg(picture, {90, progressive}), "p.jpg");
    ASSERT_EQ(decoded->Width, 64);
    ASSERT_EQ(decoded->Height, 48);
    // JPEG is lossy, so a solid picture is sampled at one inner point with a tolerance of 4 per
    // channel. MakePixel's first argument sits in bits 16 to 23, whereas ParseColor puts red
    // lowest.
    const Pixel p = decoded->At(30, 20);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 200, 4);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 100, 4);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 50, 4);
  }
}

TEST(PadJpegTest, ExactSizesThatStillDecodeAlike) {
  ScratchDir dir;
  const FileBytes jpeg = EncodeJpeg(Rings(80, 60, MakePixel(0, 0, 80), MakePixel(250, 250, 0), 6), {80});
  const PictureRef plain = Decode(dir, jpeg, "plain.jpg");
  // Each padding length: none, the smallest segment, one byte more, a full
  // segment plus a short rest (two segments), several segments.
  for (std::size_t extra : {std::size_t{0}, std::size_t{4}, std::size_t{5}, std::size_t{65537 + 3}, std::size_t{200000}}) {
    // A JPEG segment is a 2-byte marker and a 2-byte length that counts itself, so it spans 4 to
    // 65537 bytes. For 65537 + 3 a full first segment would leave 3 bytes, too few for another;
    // the split has to be uneven, such as 65536 + 4.
    const FileBytes padded = PadJpegToSize(jpeg, jpeg.size() + extra);
    ASSERT_EQ(padded.size(), jpeg.size() + extra);
    // The start-of-image marker FF D8 has to stay first, so padding can only go in after it.
    EXPECT_EQ(padded[0], 0xFF);
    EXPECT_EQ(padded[1], 0xD8);
    EXPECT_EQ(Decode(dir, padded, "padded.jpg")->Pixels, plain->Pixels) << "extra " << extra;
  }
  // No segment is shorter than 4 bytes, so these sizes cannot be reached exactly, and neither can
  // one below the original. Both are refused rather than rounded.
  for (std::size_t extra : {1, 2, 3}) EXPECT_THROW(PadJpegToSize(jpeg, jpeg.size() + extra), std::length_error);
  EXPECT_THROW(PadJpegToSize(jpeg, jpeg.size() - 1), std::length_error);
}

}  // namespace
}  // namespace slidesaver::authoring

namespace slidesaver::authoring {
namespace {

// A preparation fake that counts what is in flight: the memory of the jobs
// being prepared and the bytes of those prepared and not yet taken.
class CountingWork {
 public:
  explicit CountingWork(std::vector<std::uint64_t> memory) : memory_(std::move(memory)) {}

  // The first callable tells what memory a job needs, the second prepares it. Both capture this,
  // so the CountingWork must outlive the PictureWork and any thread using it.
  PictureWork Work() {
    return {[this](const PictureJob& job) { return memory_[Index(job)]; },
            [this](const PictureJob& job) {
              const std::size_t i = Index(job);
              {
                // The lock ends with this block, before the sleep. Held any longer it would make
                // the jobs run one by one, and mostPreparing_ would never pass 1.
                const std::lock_guard lock(mutex_);
                inFlight_ += memory_[i];
                ++preparing_;
                ++prepared_;
                mostPreparing_ = std::max(mostPreparing_, preparing_);
                // Within the budget, or one picture above it alone.
                if (inFlight_ > budget_ && inFlight_ != memory_[i]) overBudget_ = true;
              }
              // Sleeps 200, 500 or 800 microseconds by job number, so later jobs can finish before
              // earlier ones and the delivery order is really put to the test.
              std::this_thread::sleep_for(std::chrono::microseconds(200 + 300 * (i % 3)));
              const std::lock_guard lock(mutex_);
              // The job's memory is exchanged for its result's bytes under one lock. A job of 300
              // counts 300 while preparing, 150 once prepared and 0 once taken. A failing job
              // gives back its memory and adds nothing.
              inFlight_ -= memory_[i];
              --preparing_;
              if (i == failing_) {
                failed_ = true;
                throw AuthoringError("job " + std::to_string(i) + " failed");
              }
              inFlight_ += Bytes(i);
              return PreparedPicture{std::vector<std::uint8_t>(Bytes(i), 0), 1, 1, false};
            }};
  }

  void Taken(std::size_t i, const PictureOutcome& outcome) {
    std::this_thread::sleep_for(std::chrono::microseconds(i % 4 == 0 ? 1500 : 0));  // a slow writer now and then
    const std::lock_guard lock(mutex_);
    // Only a prepared picture added bytes; subtracting for a failed or unstarted job would wrap
    // the unsigned count.
    if (outcome.picture) inFlight_ -= Bytes(i);
    taken_.push_back(i);
  }

  // The job's file is its number written as text, as Jobs makes it; other text would make stoul
  // throw.
  static std::size_t Index(const PictureJob& job) { return std::stoul(job.file.string()); }
  // Integer division: a job with memory 1 yields a picture of 0 bytes, which still counts as
  // prepared.
  std::uint64_t Bytes(std::size_t i) const { return memory_[i] / 2; }

  // Used only for the fake's own check. Each test must set it to the same budget it passes to
  // PreparePicturesInOrder.
  std::uint64_t budget_ = 0;
  // No job has this index, so by default none fails.
  std::size_t failing_ = SIZE_MAX;
  std::vector<std::uint64_t> memory_;
  std::mutex mutex_;
  std::uint64_t inFlight_ = 0;
  int preparing_ = 0, mostPreparing_ = 0, prepared_ = 0;
  bool overBudget_ = false, failed_ = false;
  std::vector<std::size_t> taken_;
};

std::vector<PictureJob> Jobs(std::size_t count) {
  std::vector<PictureJob> jobs;
  for (std::size_t i = 0; i < count; ++i) jobs.push_back({std::to_string(i), {}});
  return jobs;
}

TEST(PictureBatchTest, WhatIsInFlightStaysWithinTheBudget) {
  // Pictures of every size, one far above the whole budget and one just at it.
  const std::uint64_t sizes[] = {300, 700, 200, 2500, 100, 400, 1000, 1, 650, 350, 90, 999};
  std::vector<std::uint64_t> memory;
  // Twelve sizes six times over give 72 jobs, so the oversized one comes up repeatedly between
  // smaller ones.
  for (int round = 0; round < 6; ++round) memory.insert(memory.end(), std::begin(sizes), std::end(sizes));
  CountingWork counting(memory);
  counting.budget_ = 1000;
  const PictureWork work = counting.Work();
  std::vector<std::size_t> order;
  PreparePicturesInOrder(Jobs(memory.size()), true, [&](std::size_t i, PictureOutcome& outcome) {
    ASSERT_TRUE(outcome.picture);
    EXPECT_EQ(outcome.picture->bytes.size(), counting.Bytes(i));
    counting.Taken(i, outcome);
  }, nullptr, {8, 1000}, work);
  std::vector<std::size_t> expected(memory.size());
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
  // Jobs finish in a scattered order, yet the callback must see them as 0, 1, 2 and so on.
  EXPECT_EQ(counting.taken_, expected) << "in job order";
  EXPECT_FALSE(counting.overBudget_);
  // Back to zero only if each prepared picture was also handed over.
  EXPECT_EQ(counting.inFlight_, 0u);

  // Small pictures: several at once.
  CountingWork small(std::vector<std::uint64_t>(40, 10));
  small.budget_ = 1000;
  PreparePicturesInOrder(Jobs(40), true, [&](std::size_t i, PictureOutcome& outcome) { small.Taken(i, outcome); },
                         nullptr, {4, 1000}, small.Work());
  // All 40 jobs together need 400 of the 1000 allowed, so the budget never holds one back and an
  // overlap must show up.
  EXPECT_GE(small.mostPreparing_, 2);
  EXPECT_EQ(small.taken_.size(), 40u);
}

TEST(PictureBatchTest, NothingStartsAfterAFailureOrAWriterThatThrows) {
  {
    // One picture in flight at a time: the one after the failure comes up only once it is known.
    CountingWork counting(std::vector<std::uint64_t>(40, 10));
    // Each job needs 10, the entire budget. A finished picture still holds 5 until it is taken,
    // and 5 + 10 would exceed the budget.
    counting.budget_ = 10;
    counting.failing_ = 5;
    const PictureWork work = counting.Work();
    std::vector<std::string> seen;
    PreparePicturesInOrder(Jobs(40), true, [&](std::size_t i, PictureOutcome& outcome) {
      // Three outcomes: a picture, an error text, or neither, shown as "-" for a job that was
      // never started.
      seen.push_back(outcome.picture ? "ok" : outcome.error.empty() ? "-" : outcome.error);
      counting.Taken(i, outcome);
    }, nullptr, {4, 10}, work);
    // The callback still runs for all 40 jobs, including those after the failure.
    ASSERT_EQ(seen.size(), 40u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(seen[i], "ok") << i;
    EXPECT_EQ(seen[5], "job 5 failed");
    for (std::size_t i = 6; i < seen.size(); ++i) EXPECT_EQ(seen[i], "-") << i;
    // Jobs 0 to 5; the failing one counts because prepared_ rises before the throw.
    EXPECT_EQ(counting.prepared_, 6);
  }
  {
    CountingWork counting(std::vector<std::uint64_t>(40, 10));
    counting.budget_ = 50;
    const PictureWork work = counting.Work();
    std::size_t takes = 0;
    EXPECT_THROW(PreparePicturesInOrder(Jobs(40), false, [&](std::size_t i, PictureOutcome&) {
      ++takes;
      // Thrown from the callback itself, so it has to travel out through PreparePicturesInOrder,
      // with no callback after the fourth.
      if (i == 3) throw AuthoringError("disk full");
    }, nullptr, {4, 50}, work), AuthoringError);
    EXPECT_EQ(takes, 4u);
    // Those taken, and no more than the budget and the threads let start before the stop.
    EXPECT_LE(counting.prepared_, 4 + 5 + 4);
  }
}

}  // namespace
}  // namespace slidesaver::authoring

namespace slidesaver::authoring {
namespace {

TEST(ShowFileWriterTest, SlidesAddedOneAtATimeMakeTheWholeShowsFile) {
  ScratchDir dir;
  tooltest::WriteFileBytes(dir / "player", std::string("a player program\n"));
  ShowData show;
  show.PictureWidth = 64;
  show.PictureHeight = 48;
  show.BackColor = 0x123456;
  show.BgmFileName = "tune.mid";
  show.BgmFileData = {1, 2, 3, 4, 5};
  for (int i = 0; i < 3; ++i) {
    SlideInfo slide;
    slide.FileName = "slide" + std::to_string(i) + ".jpg";
    // Values differ by slide and mostly by field, so mixed-up slides or fields show. Slide 2 has
    // time 200, offsets -2 and 2, effect 6 and nine bytes of value 2.
    slide.ShowTime = 100 * i;
    slide.OffsetX = -i;
    slide.OffsetY = i;
    slide.EffectNo = i + 4;
    slide.FileData = std::vector<std::uint8_t>(static_cast<std::size_t>(7 + i), static_cast<std::uint8_t>(i));
    show.Slides.push_back(slide);
  }
  show.SlideCount = 3;
  WriteShowFile(dir / "player", show, dir / "whole.scr");
  ShowData head = show;
  // The writer starts with a count of 0 and has to put the real one, 3, in the finished file; the
  // byte comparison with whole.scr depends on it.
  head.SlideCount = 0;  // known only at the end
  head.Slides.clear();
  {
    ShowFileWriter writer(dir / "player", head, dir / "streamed.scr");
    for (const SlideInfo& slide : show.Slides) writer.Add(slide);
    EXPECT_FALSE(std::filesystem::exists(dir / "streamed.scr")) << "in place before it is complete";
    writer.Commit();
    EXPECT_EQ(writer.Slides(), 3);
  }
  EXPECT_EQ(tooltest::ReadFileBytes(dir / "streamed.scr"), tooltest::ReadFileBytes(dir / "whole.scr"));
  const ShowReadResult read = ReadShowFile(dir / "streamed.scr");
  ASSERT_TRUE(read.Ok()) << read.Reason;
  EXPECT_EQ(read.Show.SlideCount, 3);
  EXPECT_EQ(read.Show.Slides.size(), 3u);

  // Given up before its commit: the show already there is kept and nothing is left beside it.
  tooltest::WriteFileBytes(dir / "kept.scr", std::string("an earlier show"));
  {
    // The inner scope ends the writer's life without a Commit, so its destructor has to clean up
    // before the checks below.
    ShowFileWriter writer(dir / "player", head, dir / "kept.scr");
    writer.Add(show.Slides[0]);
  }
  EXPECT_EQ(tooltest::ReadFileBytes(dir / "kept.scr"), "an earlier show");
  // The full listing is compared, so a leftover temporary file under any name would fail the test.
  EXPECT_EQ(tooltest::ListDirectory(dir.Path()),
            (std::vector<std::string>{"kept.scr", "player", "streamed.scr", "whole.scr"}));
}

}  // namespace
}  // namespace slidesaver::authoring
