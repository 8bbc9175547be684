/*
 * Plays a show through the player's own Main on a headless platform and saves its frames as
 * numbered PNG files, with a tick list in frames.tsv. Options and the show file are checked before
 * the output folder is made, so bad input leaves nothing behind. Main then drives the run, and the
 * frame observer does the writing while it goes on. The observer shares a frame count and a
 * failure text with the command, which looks at them once Main has returned.
 */
#include <cstdio>
#include <fstream>
#include <iostream>

#include "AuthoringHost.h"
#include "CommandLine.h"
#include "CommandTables.h"
#include "Commands.h"
#include "PictureEncoders.h"
#include "ShowFile.h"
#include "effects/EffectModule.h"
#include "platform/Surface.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/HeadlessSystem.h"
#include "startup/Module1.h"

namespace slidesaver::tool {

namespace fs = std::filesystem;

namespace {


// Ticks from the start until every slide has been shown once and left by its
// transition: the first yield, then per slide its display wait, its
// transition and the end-of-cycle yield.
std::uint64_t OneRoundTicks(const ShowData& show) {
  std::uint64_t ticks = 1;
  for (std::int64_t i = 0; i < show.SlideCount; ++i) {
    const SlideInfo* slide = show.Slide(i);
    if (slide == nullptr) break;
    // Widened to 64 bits before the +1, and clamped so that a negative time adds no wait. A
    // ShowTime of 3 gives a wait of 4; with a 10-tick transition the slide adds 15.
    const std::int64_t wait = std::max<std::int64_t>(std::int64_t{slide->ShowTime} + 1, 0);
    ticks += static_cast<std::uint64_t>(wait) + TransitionTicks(slide->EffectNo, show.PictureWidth, show.PictureHeight) + 1;
  }
  return ticks;
}

// Puts a message on one line: "a\r\nb" becomes "a / b", because the \r of a pair is skipped and
// its \n writes the separator. A lone \r or \n writes one too.
std::string OneLine(std::string text) {
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' || text[i] == '\r') {
      line += " / ";
    } else {
      line += text[i];
    }
  }
  return line;
}

}  // namespace

// Returns 0 for help or a finished run and 1 if the player put up message boxes. Other failures
// are thrown, and RunTool turns them into an exit status.
int RenderCommand(const std::vector<std::string>& args) {
  const CommandLine line(kRenderSyntax, args);
  if (line.Help()) {
    std::cout << HelpText(kRenderSyntax);
    return 0;
  }
  const fs::path showPath = fs::absolute(authoring::PathFromUtf8(line.Positional(1, "SHOW")[0]));
  const fs::path outDir = authoring::PathFromUtf8(line.Required("--out"));
  int screenWidth = 1024, screenHeight = 768;
  if (const auto screen = line.Value("--screen")) {
    // Splits at the first lower-case x: "1024x768" gives "1024" and "768".
    const std::size_t x = screen->find('x');
    if (x == std::string::npos) throw UsageError("--screen: expected WxH, e.g. 1024x768, got \"" + *screen + "\"");
    screenWidth = static_cast<int>(ParseNumber("--screen width", screen->substr(0, x), 1, 65535));
    screenHeight = static_cast<int>(ParseNumber("--screen height", screen->substr(x + 1), 1, 65535));
  }
  const auto startTick =
      static_cast<std::uint32_t>(ParseNumber("--start-tick", line.Value("--start-tick").value_or("0"), 0, 0xFFFFFFFFLL));
  std::optional<std::uint64_t> keyAt;
  // A key in the very first yield comes before the show listens and would be lost.
  if (const auto key = line.Value("--key-at")) keyAt = ParseNumber("--key-at", *key, 1, 0xFFFFFFFFLL);
  std::optional<std::uint64_t> maxFrames;
  // The upper limit keeps frame numbers within the six digits of the file names, so that sorting
  // by name keeps frame order.
  if (const auto max = line.Value("--max-frames")) maxFrames = ParseNumber("--max-frames", *max, 1, 999999);

  if (showPath.extension() != ".scr") {
    throw authoring::AuthoringError(showPath.string() + ": the player reads NAME.scr; name the show so");
  }
  const ShowReadResult read = authoring::ReadShowFile(showPath);
  if (!read.Ok()) throw authoring::AuthoringError("no readable show data block: " + read.Reason);

  std::error_code error;
  fs::create_directories(outDir, error);
  if (error || !fs::is_directory(outDir)) throw authoring::AuthoringError("cannot create " + outDir.string());
  // Binary mode keeps the line ends a bare \n on Windows as well.
  std::ofstream index(outDir / "frames.tsv", std::ios::binary | std::ios::trunc);
  if (!index) throw authoring::AuthoringError("cannot write " + (outDir / "frames.tsv").string());

  HeadlessPlatform platform;
  platform.SetArgumentText("/S");
  const HeadlessProgramFile program = HeadlessProgramFileOf(showPath);
  if (program.directory.empty()) throw authoring::AuthoringError(authoring::Utf8FromPath(showPath) + ": the player could not open this path");
  platform.SetProgramFile(program.directory, program.fileName);
  platform.SetScreenSize(screenWidth, screenHeight);
  platform.SetTickCount(startTick);
  platform.SetKeepFrameImages(false);
  // The key's tick counts from the start tick, and the sum wraps at 32 bits: start 4294967290 plus
  // 10 gives tick 4. Without --key-at the key comes after one full round.
  platform.KeyAt(static_cast<std::uint32_t>(startTick + keyAt.value_or(OneRoundTicks(read.Show))));

  std::uint64_t written = 0;
  std::string writeFailure;
  platform.SetFrameObserver([&](std::uint32_t tick, const Surface& canvas) {
    platform.ClearFrames();  // the records are written here; keeping them would grow with the show
    // Drops frames that still arrive after a stop was requested, so the limit is exact and the
    // first failure's text is kept.
    if ((maxFrames && written >= *maxFrames) || !writeFailure.empty()) return;
    char name[32];
    // Frame 0 at tick 1000 becomes "000000-0000001000.png".
    std::snprintf(name, sizeof name, "%06llu-%010u.png", static_cast<unsigned long long>(written), tick);
    const fs::path file = outDir / name;
    const authoring::FileBytes png = authoring::EncodePng(canvas.Image(), 3);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    index << written << '\t' << tick << '\n';
    // The failure is noted instead of thrown from inside the player; it is raised after Main
    // returns. The count stays unchanged for this frame.
    if (!out || !index) {
      writeFailure = "cannot write " + file.string();
      platform.RequestStop();
      return;
    }
    ++written;
    if (maxFrames && written == *maxFrames) platform.RequestStop();
  });

  ProgramState state;
  Main(platform, state);
  // Closing flushes the buffered lines, so a late write error shows in the stream state tested
  // below.
  index.close();
  if (!writeFailure.empty()) throw authoring::AuthoringError(writeFailure);
  if (!index) throw authoring::AuthoringError("cannot write " + (outDir / "frames.tsv").string());
  if (!platform.MessageBoxes().empty()) {
    for (const auto& box : platform.MessageBoxes()) std::cerr << OneLine(box.caption + ": " + box.text) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace slidesaver::tool
