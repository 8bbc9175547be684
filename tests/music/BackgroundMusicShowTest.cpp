// The music commands of whole shows run on the headless platform: what is
// sent at the start, in each cycle and at the end, and what the replies change.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "authoring/music/MidiTune.h"
#include "platform/music/SdlMediaCommands.h"
#include "support/TestShows.h"

namespace slidesaver {
namespace {

using testing::HeadlessRun;
using testing::SolidSlide;
using Commands = std::vector<std::string>;

// Used both for the slides and for the timing check in the first test, so a slide shown at tick 20
// must not have its music query before tick 31.
constexpr std::int32_t kShowTime = 10;

// Builds a show of two slides with equal times. The default music is just the four letters that
// open a MIDI file, which is enough while a responder answers the commands; tests that use the
// real player pass their own bytes.
ShowData MusicShow(std::string musicName, std::vector<std::uint8_t> music = {'M', 'T', 'h', 'd'}) {
  ShowData show;
  show.PictureWidth = 40;
  show.PictureHeight = 30;
  show.BackColor = 0x202020;
  show.BgmFileName = std::move(musicName);
  show.BgmFileData = std::move(music);
  show.Slides.push_back(SolidSlide("a.png", 40, 30, 0xFF0000, kShowTime));
  show.Slides.push_back(SolidSlide("b.png", 40, 30, 0x0000FF, kShowTime));
  // The count is a field of its own beside the vector, so it has to change along with the slides
  // pushed above.
  show.SlideCount = 2;
  return show;
}

// Writes text and its NUL into the reply buffer.
std::uint32_t Answer(char* reply, std::uint32_t length, const std::string& text) {
  // The NUL counts too: "stopped" needs 8 bytes. A text that does not fit leaves the buffer alone
  // and returns 268, nonzero and so a failure.
  if (text.size() + 1 > length) return 256 + 12;
  std::memcpy(reply, text.c_str(), text.size() + 1);
  return 0;
}

// Drops ticks, results and replies, so that a whole command sequence can be compared with one
// EXPECT_EQ.
Commands CommandTexts(const HeadlessPlatform& platform) {
  Commands texts;
  for (const auto& record : platform.MediaCommands()) texts.push_back(record.command);
  return texts;
}

TEST(BackgroundMusicShow, OpensAndPlaysAtTheStartAsksOncePerCycleAndClosesAtTheEnd) {
  HeadlessRun run;
  run.SetShow(MusicShow("bgm.mid"));
  // Only the status query writes a reply. The other commands succeed with 0 and leave the buffer
  // as it was.
  run.platform.SetMediaResponder([](const std::string& command, char* reply, std::uint32_t length) {
    return command == "status bgm mode" ? Answer(reply, length, "playing") : 0u;
  });
  constexpr std::uint32_t kKey = 100;
  // The key has to be scheduled first, because RunMain returns only when the show is over.
  run.platform.KeyAt(kKey);
  run.RunMain("/S");

  const auto& records = run.platform.MediaCommands();
  const auto& frames = run.platform.Frames();
  const std::size_t cycles = frames.size();  // cuts only: one make-visible per cycle
  ASSERT_GE(cycles, 5u);
  // One open, one play, a status query per cycle and one close: 5 cycles give 8 records. The
  // assertion also keeps the indexing below within bounds.
  ASSERT_EQ(records.size(), 2 + cycles + 1);
  EXPECT_EQ(records[0].command, "open \"" + run.state.TempDir + "bgm.mid\" alias bgm");
  EXPECT_EQ(records[1].command, "play bgm");
  EXPECT_LE(records[1].tick, frames[0].tick) << "the music starts before the first slide is shown";
  for (std::size_t i = 0; i < cycles; ++i) {
    const auto& status = records[2 + i];
    EXPECT_EQ(status.command, "status bgm mode");
    // After the slide's display time (the key cuts the last one short),
    // before the next slide is shown.
    EXPECT_GT(status.tick, frames[i].tick) << "cycle " << i;
    // The last cycle is left out for two reasons: the key may cut its display time short, and
    // there is no frame i + 1 to compare with.
    if (i + 1 < cycles) {
      EXPECT_GT(status.tick, frames[i].tick + kShowTime) << "cycle " << i;
      EXPECT_LE(status.tick, frames[i + 1].tick) << "cycle " << i;
    }
  }
  // The queries start at index 2, so the last one is at 2 + (cycles - 1). Its tick shows that it
  // was sent after the key had arrived.
  EXPECT_GE(records[1 + cycles].tick, kKey) << "the stopped cycle still checks the music";
  EXPECT_EQ(records.back().command, "close bgm");
  for (const auto& record : records) EXPECT_EQ(record.replyLength, 256u) << record.command;
}

TEST(BackgroundMusicShow, RestartsOnlyAfterAReplyBeginningWithStopped) {
  // Four entries begin with exactly "stopped": "stopped" twice, "stopped and done" and "stoppedX".
  // The rest miss by a letter, by case, by a leading blank or by being other words, and must not
  // cause a restart.
  const std::vector<std::string> replies = {"playing", "stopped", "stoppe",  "Stopped", "stopped and done",
                                            "",        "paused",  "stopped", " stopped", "stoppedX"};
  HeadlessRun run;
  run.SetShow(MusicShow("bgm.mid"));
  std::size_t asked = 0;
  run.platform.SetMediaResponder([&](const std::string& command, char* reply, std::uint32_t length) {
    // The suffix matters: all returns of a lambda without a declared return type must agree, and
    // Answer returns an unsigned value.
    if (command != "status bgm mode") return 0u;
    // Queries beyond the table get "playing", so extra cycles add status commands but no restarts.
    const std::string text = asked < replies.size() ? replies[asked] : "playing";
    ++asked;
    return Answer(reply, length, text);
  });
  run.platform.KeyAt(200);
  run.RunMain("/S");
  // Proves that the whole table was used up and at least one more query followed, so the effect of
  // the last entry is seen as well.
  ASSERT_GT(asked, replies.size());

  Commands expected = {"open \"" + run.state.TempDir + "bgm.mid\" alias bgm", "play bgm"};
  for (std::size_t i = 0; i < asked; ++i) {
    expected.push_back("status bgm mode");
    // Searching backwards from position 0 can match only at the very beginning, which makes this a
    // prefix test: " stopped" fails it, "stoppedX" passes.
    if (i < replies.size() && replies[i].rfind("stopped", 0) == 0) {
      expected.push_back("seek bgm to start");
      expected.push_back("play bgm");
    }
  }
  expected.push_back("close bgm");
  EXPECT_EQ(CommandTexts(run.platform), expected);
}

TEST(BackgroundMusicShow, TheReplyBufferKeepsWhatTheServiceLeftInIt) {
  HeadlessRun run;
  run.SetShow(MusicShow("bgm.mid"));
  std::vector<std::string> seen;  // the buffer's text as each command finds it
  bool startedEmpty = false;
  std::size_t asked = 0;
  run.platform.SetMediaResponder([&](const std::string& command, char* reply, std::uint32_t length) {
    // Runs for the first command only, before anything has been written. It looks at 512 bytes
    // although the length passed along is smaller.
    if (seen.empty()) startedEmpty = std::all_of(reply, reply + 512, [](char c) { return c == '\0'; });
    // Recorded before the answer is written, so each entry shows what earlier commands left
    // behind.
    seen.emplace_back(reply, strnlen(reply, length));
    if (command.rfind("open", 0) == 0) return Answer(reply, length, "1");
    if (command != "status bgm mode") return 0u;  // success, buffer untouched
    // The first query says "stopped", the second fails, the third says "playing" and all later
    // ones fail. The leftover text thus causes one extra restart, and after the third query none.
    switch (asked++) {
      case 0: return Answer(reply, length, "stopped");
      case 2: return Answer(reply, length, "playing");
      default: return 263u;  // a failed query writes nothing
    }
  });
  run.platform.KeyAt(80);
  run.RunMain("/S");

  const auto& records = run.platform.MediaCommands();
  ASSERT_EQ(seen.size(), records.size());
  EXPECT_TRUE(startedEmpty) << "the buffer starts as 512 NULs";
  EXPECT_EQ(seen[0], "");
  // Nothing may clear the buffer between two commands: each finds the text that was there when the
  // previous one returned, such as the "1" from the open when the first play is sent.
  for (std::size_t i = 1; i < records.size(); ++i) EXPECT_EQ(seen[i], records[i - 1].reply) << "command " << i;
  // "stopped" left behind by the first query also answers the failed second one.
  const Commands start = {"open \"" + run.state.TempDir + "bgm.mid\" alias bgm",
                          "play bgm",
                          "status bgm mode",
                          "seek bgm to start",
                          "play bgm",
                          "status bgm mode",
                          "seek bgm to start",
                          "play bgm",
                          "status bgm mode",
                          "status bgm mode"};
  const Commands texts = CommandTexts(run.platform);
  // Needed before the first ten texts are copied by iterator below.
  ASSERT_GT(texts.size(), start.size());
  EXPECT_EQ(Commands(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(start.size())), start);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "seek bgm to start"), 2);
  EXPECT_EQ(texts.back(), "close bgm");
}

TEST(BackgroundMusicShow, WithoutAMusicNameNothingIsSent) {
  HeadlessRun run;
  run.SetShow(MusicShow("", {}));
  run.platform.KeyAt(60);
  run.RunMain("/S");
  // Shows that the slides did run, so the empty command list is not merely the result of a show
  // that never started.
  EXPECT_GE(run.platform.FrameCount(), 3u);
  EXPECT_TRUE(run.platform.MediaCommands().empty());
}

TEST(BackgroundMusicShow, ANameThatMayNotBeOpenedGetsEveryCommandButTheOpen) {
  // Each name holds a quote or a path separator. In the last one the quote would end the file name
  // inside the open command and let the rest be read as an alias.
  for (const char* name : {"a\"b.mid", "../bgm.mid", "sub/bgm.mid", "x.mid\" alias other"}) {
    SCOPED_TRACE(name);
    HeadlessRun run;
    run.SetShow(MusicShow(name));
    // Answering "stopped" every time brings out the seek and the second play too, so the full
    // command cycle is seen without an open.
    run.platform.SetMediaResponder([](const std::string& command, char* reply, std::uint32_t length) {
      return command == "status bgm mode" ? Answer(reply, length, "stopped") : 0u;
    });
    run.platform.KeyAt(40);
    run.RunMain("/S");
    const Commands texts = CommandTexts(run.platform);
    // Play, one round of status, seek and play, and the close make five, so six commands require a
    // second round.
    ASSERT_GE(texts.size(), 6u);
    EXPECT_EQ(texts[0], "play bgm");
    EXPECT_EQ(texts[1], "status bgm mode");
    EXPECT_EQ(texts[2], "seek bgm to start");
    EXPECT_EQ(texts.back(), "close bgm");
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("open", 0) == 0; }),
              0);
  }
}

// The show and the Linux player together: the headless show's commands go to
// the real interpreter, which plays into SDL's disk audio driver.
struct RealPlayer {
  // The environment is set before the show can send its open, since SDL reads these variables when
  // audio starts. The responder keeps a pointer to this object, which therefore has to stay alive
  // and in place while the show runs.
  RealPlayer(HeadlessRun& run, const std::string& recording) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
    run.platform.SetMediaResponder([this](const std::string& command, char* reply, std::uint32_t length) {
      return media.Send(command.c_str(), reply, length);
    });
  }
  music::SdlMediaCommands media;
};

TEST(BackgroundMusicShow, AMusicFileThatCannotBePlayedLeavesTheShowSilentAndUnharmed) {
  HeadlessRun run;
  run.SetShow(MusicShow("bgm.mid", {'n', 'o', 't', ' ', 'm', 'i', 'd', 'i'}));
  RealPlayer player(run, run.platform.OwnTempDir() + "audio.raw");
  run.platform.KeyAt(100);
  run.RunMain("/S");
  EXPECT_TRUE(run.platform.MessageBoxes().empty());
  EXPECT_GE(run.platform.FrameCount(), 5u);
  const auto& records = run.platform.MediaCommands();
  // The same count as for music that plays: failures neither stop the later commands nor add any,
  // because an empty reply does not begin with "stopped".
  ASSERT_EQ(records.size(), 2 + run.platform.FrameCount() + 1);
  for (const auto& record : records) {
    EXPECT_NE(record.result, 0u) << record.command;
    EXPECT_EQ(record.reply, "") << record.command;
  }
}

TEST(BackgroundMusicShow, ATuneShorterThanTheShowIsPlayedAgainFromItsStart) {
  // Every cycle takes a little real time, so the tune ends during the show.
  authoring::Tune tune;
  tune.microsPerQuarter = 250000;
  tune.programs = {{0, 0}};
  // Three notes end to end, starting at ticks 0, 480 and 960 with pitches 60, 64 and 68.
  for (std::uint32_t i = 0; i < 3; ++i) tune.notes.push_back({i * 480, 480, 0, static_cast<std::uint8_t>(60 + 4 * i), 110});

  HeadlessRun run;
  run.SetShow(MusicShow("bgm.mid", authoring::EncodeMidi(tune)));
  RealPlayer player(run, run.platform.OwnTempDir() + "audio.raw");
  int stops = 0;
  // Set after RealPlayer's own responder to take its place; it still passes every command on to
  // the same interpreter.
  run.platform.SetMediaResponder([&](const std::string& command, char* reply, std::uint32_t length) {
    if (command == "status bgm mode") std::this_thread::sleep_for(std::chrono::milliseconds(40));
    const std::uint32_t result = player.media.Send(command.c_str(), reply, length);
    // The counter comes last in the condition, so it rises only for a "stopped" status reply. The
    // second one requests the end; no key is scheduled in this test.
    if (command == "status bgm mode" && std::strcmp(reply, "stopped") == 0 && ++stops == 2) {
      run.platform.RequestStop();
    }
    return result;
  });
  run.RunMain("/S");

  const auto& records = run.platform.MediaCommands();
  ASSERT_GE(records.size(), 8u);
  for (const auto& record : records) EXPECT_EQ(record.result, 0u) << record.command;
  std::vector<std::string> modes;
  Commands texts;
  for (const auto& record : records) {
    texts.push_back(record.command);
    if (record.command == "status bgm mode") modes.push_back(record.reply);
  }
  // It plays, ends, is started again from the beginning, plays and ends again.
  ASSERT_EQ(std::count(modes.begin(), modes.end(), "stopped"), 2);
  EXPECT_EQ(modes.front(), "playing");
  const auto firstStop = std::find(modes.begin(), modes.end(), "stopped");
  // Guards the dereference of the entry after the first stop.
  ASSERT_NE(firstStop + 1, modes.end());
  EXPECT_EQ(*(firstStop + 1), "playing") << "the seek and play start it again";
  // The second restart is sent although the stop has already been requested, because the running
  // cycle still completes its music check.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "seek bgm to start"), 2);
  EXPECT_EQ(texts.back(), "close bgm");
  EXPECT_TRUE(run.platform.MessageBoxes().empty());
}

}  // namespace
}  // namespace slidesaver
