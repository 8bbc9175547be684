// The Linux media command interpreter, playing real MIDI through FluidSynth
// into SDL's disk audio driver, whose file the tests then listen to.
#include "platform/sdl/SdlMediaCommands.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "MidiTune.h"
#include "platform/headless/HeadlessPlatform.h"

namespace slidesaver::sdl {
namespace {

namespace fs = std::filesystem;
using authoring::EncodeMidi;
using authoring::Tune;

// A bright piano phrase of about one second: four loud chords in a row.
Tune ShortTune() {
  Tune tune;
  tune.ticksPerQuarter = 480;
  tune.microsPerQuarter = 250000;  // 240 beats per minute: a quarter lasts 0.25 s
  tune.programs = {{0, 0}};
  // Root notes of the four chords. The highest note is 72 + 7 = 79, well inside the MIDI limit of
  // 127.
  const std::uint8_t roots[] = {60, 65, 67, 72};
  for (std::uint32_t i = 0; i < 4; ++i) {
    // Root, major third and fifth: 60, 64 and 67 for the first chord. Each chord starts where the
    // last ends, so the tune is 4 * 480 ticks, or 1.0 s, long.
    for (std::uint8_t step : {0, 4, 7}) {
      tune.notes.push_back({i * 480, 480, 0, static_cast<std::uint8_t>(roots[i] + step), 120});
    }
  }
  return tune;
}

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  // The stream closes when the function returns, so the bytes are in the file before a test sends
  // its open command.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Status {
  std::uint32_t result;
  std::string reply;
};

// GoogleTest builds a new fixture for every test, so each starts with an interpreter that has
// nothing open. Members are destroyed in reverse order: media goes before files, the owner of the
// directory it records into.
class MediaCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(files.OwnTempDir());
    audioFile = dir / "audio.raw";
    // Has to happen before the first open, because SDL picks its audio driver when the audio
    // subsystem starts.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", audioFile.c_str(), 1);
  }

  std::uint32_t Send(const std::string& command) {
    // Announces 256 bytes although the buffer has 512, the same length the show passes with its
    // commands.
    return media.Send(command.c_str(), reply, 256);
  }
  // Returns the result along with the text: a failed query leaves the buffer alone, so the text by
  // itself could be an older answer.
  Status Mode() {
    const std::uint32_t result = Send("status bgm mode");
    return {result, std::string(reply, strnlen(reply, sizeof reply))};
  }
  // Polls the mode every 20 ms until it is no longer "playing" (at most 10 s).
  std::string WaitWhilePlaying() {
    for (int i = 0; i < 500; ++i) {
      const Status status = Mode();
      if (status.reply != "playing") return status.reply;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Not a mode the player reports, so a tune that never ends shows up as a readable mismatch
    // instead of a hang.
    return "still playing";
  }

  HeadlessPlatform files;  // only for its private temporary directory
  fs::path dir;
  fs::path audioFile;
  SdlMediaCommands media;
  char reply[512] = {};
};

// The stretches of the recording louder than the threshold, as (first, last) frame.
struct Burst {
  // Both frame numbers are inclusive, and rms covers only the frames above the threshold, not the
  // quiet ones between them.
  std::size_t first, last;
  double rms;
};

// Walks the interleaved samples frame by frame and groups loud frames into bursts. A pause of up
// to 0.2 s, 8820 frames at 44100 Hz, stays inside its burst, so short dips between chords do not
// split a tune.
std::vector<Burst> Bursts(const std::vector<std::int16_t>& samples, int channels, int frequency) {
  constexpr int kThreshold = 300;
  const std::size_t gap = static_cast<std::size_t>(frequency) / 5;  // 0.2 s of silence ends a burst
  std::vector<Burst> bursts;
  double sum = 0;
  std::size_t count = 0;
  const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
  for (std::size_t f = 0; f < frames; ++f) {
    int peak = 0;
    // A frame is as loud as its loudest channel. Widening to int before abs matters for -32768,
    // whose magnitude does not fit in 16 bits.
    for (int c = 0; c < channels; ++c) peak = std::max(peak, std::abs(int{samples[f * channels + c]}));
    if (peak <= kThreshold) continue;
    // The distance is counted from the last loud frame, which is always before f, so the unsigned
    // subtraction cannot wrap.
    if (bursts.empty() || f - bursts.back().last > gap) {
      // The finished burst gets its rms before the sums are reset. The count cannot be zero here,
      // since every burst begins with a loud frame that is added below.
      if (!bursts.empty()) bursts.back().rms = std::sqrt(sum / static_cast<double>(count));
      bursts.push_back({f, f, 0});
      sum = 0;
      count = 0;
    }
    bursts.back().last = f;
    for (int c = 0; c < channels; ++c) {
      const double value = samples[f * channels + c];
      sum += value * value;
    }
    count += static_cast<std::size_t>(channels);
  }
  // The last burst has no successor to complete it, so its rms is filled in here. A silent
  // recording gives an empty list.
  if (!bursts.empty()) bursts.back().rms = std::sqrt(sum / static_cast<double>(count));
  return bursts;
}

using Bytes = std::vector<unsigned char>;

// Lays out a MIDI chunk: four letters of kind, the body length as 32 bits with the high byte
// first, then the body. A body of 11 bytes gets the length 00 00 00 0B. The kind must have at
// least four characters.
Bytes Chunk(const char* kind, const Bytes& body) {
  Bytes chunk(kind, kind + 4);
  const auto n = static_cast<std::uint32_t>(body.size());
  chunk.insert(chunk.end(), {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                             static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)});
  chunk.insert(chunk.end(), body.begin(), body.end());
  return chunk;
}

// The track count is written as given and not taken from the chunks, so a test can announce more
// tracks than it supplies. The division is split into two bytes: 480 becomes 01 E0.
Bytes Midi(unsigned format, unsigned tracks, unsigned division, const std::vector<Bytes>& chunks) {
  Bytes file = Chunk("MThd", {0, static_cast<unsigned char>(format), 0, static_cast<unsigned char>(tracks),
                              static_cast<unsigned char>(division >> 8), static_cast<unsigned char>(division)});
  for (const Bytes& chunk : chunks) file.insert(file.end(), chunk.begin(), chunk.end());
  return file;
}

TEST(MidiFileSeconds, FollowsTempoChangesTracksAndTimeBases) {
  const Bytes end = {0x00, 0xFF, 0x2F, 0x00};
  // Takes the events by value and adds the end of track to its own copy, so the shared notes can
  // be used in several cases.
  auto track = [&](Bytes events) {
    events.insert(events.end(), end.begin(), end.end());
    return Chunk("MTrk", events);
  };
  // Two quarters of the default 120 beats per minute: note on, running status off.
  const Bytes notes = {0x00, 0x90, 60, 100, 0x87, 0x40, 60, 0};  // off 960 ticks later
  // The expected times follow from the bytes. The tempo change gives 480 ticks at 0.25 s per
  // quarter, then 480 at 1 s. The delta 8F 00 is 15 * 128 = 1920 ticks, four quarters of 0.5 s. In
  // E728 the high byte is -25 and the low byte 40, so 1000 ticks make a second, and 8B 5C is 11 *
  // 128 + 92 = 1500 of them.
  const struct {
    const char* what;
    Bytes file;
    double seconds;
  } cases[] = {
      {"default tempo", Midi(0, 1, 480, {track(notes)}), 1.0},
      {"tempo track and a change half way",
       Midi(1, 2, 480,
            {track({0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,     // 250000 us at tick 0
                    0x83, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}),  // 1000000 us at tick 480
             track(notes)}),
       0.25 + 1.0},
      {"the longest track decides", Midi(1, 2, 480, {track({0x8F, 0x00, 0xFF, 0x01, 0x00}), track(notes)}),
       1920 / 480 * 0.5},
      {"sysex, text, a program change and other chunks are read past",
       Midi(0, 1, 480,
            {Chunk("XFIH", {1, 2, 3}),
             track({0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7, 0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x00, 0xC0, 5, 0x00, 0x90,
                    60, 100, 0x87, 0x40, 0x80, 60, 0})}),
       1.0},
      {"SMPTE: 25 frames of 40 ticks", Midi(0, 1, 0xE728, {track({0x8B, 0x5C, 0xFF, 0x01, 0x00})}), 1.5},
  };
  for (const auto& c : cases) {
    const std::optional<double> seconds = MidiFileSeconds(c.file);
    // Stops the test on a refused file, since the next line dereferences the optional.
    ASSERT_TRUE(seconds.has_value()) << c.what;
    EXPECT_NEAR(*seconds, c.seconds, 1e-9) << c.what;
  }
  // The writer's tunes, padded or not, last as long as composed.
  const Tune demo = authoring::DemoTune();
  for (std::size_t size : {std::size_t{0}, std::size_t{11203}}) {
    const std::vector<std::uint8_t> file = EncodeMidi(demo, size);
    // A refused file turns into -1, which fails the comparison, as no tune has a negative length.
    EXPECT_NEAR(MidiFileSeconds(file).value_or(-1), authoring::TuneSeconds(demo), 1e-9);
  }
}

TEST(MidiFileSeconds, RefusesWhatIsNotAWholeMidiFile) {
  const Bytes good = Midi(0, 1, 480, {Chunk("MTrk", {0x00, 0x90, 60, 100, 0x60, 60, 0, 0x00, 0xFF, 0x2F, 0x00})});
  // The intact file has to be accepted first; otherwise the refusals of its altered copies below
  // would prove nothing.
  ASSERT_TRUE(MidiFileSeconds(good).has_value());
  Bytes truncated = good;
  // The track header still announces the full length, so the chunk now reaches one byte past the
  // end of the file.
  truncated.pop_back();
  Bytes riff = good;
  std::memcpy(riff.data(), "RIFF", 4);
  // Each file breaks one rule. The long meta event claims 0x7F = 127 bytes and has one; the
  // five-byte delta exceeds the four bytes a MIDI quantity may take; the data byte 0xBC has its
  // high bit set, which is reserved for status bytes.
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"another format's header", riff},
      {"cut short", truncated},
      {"header only", Midi(0, 1, 480, {})},
      {"fewer tracks than announced", Midi(1, 2, 480, {Chunk("MTrk", {0x00, 0xFF, 0x2F, 0x00})})},
      {"no end of track", Midi(0, 1, 480, {Chunk("MTrk", {0x00, 0x90, 60, 100})})},
      {"running status with no status", Midi(0, 1, 480, {Chunk("MTrk", {0x00, 60, 100, 0x00, 0xFF, 0x2F, 0x00})})},
      {"a data byte with its high bit", Midi(0, 1, 480, {Chunk("MTrk", {0x00, 0x90, 0xBC, 100, 0x00, 0xFF, 0x2F, 0x00})})},
      {"a meta event longer than its track", Midi(0, 1, 480, {Chunk("MTrk", {0x00, 0xFF, 0x01, 0x7F, 'x'})})},
      {"a five-byte delta time", Midi(0, 1, 480, {Chunk("MTrk", {0x81, 0x81, 0x81, 0x81, 0x00, 0xFF, 0x2F, 0x00})})},
      {"format 3", Midi(3, 1, 480, {Chunk("MTrk", {0x00, 0xFF, 0x2F, 0x00})})},
      {"no time base", Midi(0, 1, 0, {Chunk("MTrk", {0x00, 0xFF, 0x2F, 0x00})})},
  };
  for (const auto& c : cases) EXPECT_FALSE(MidiFileSeconds(c.file).has_value()) << c.what;
}

TEST_F(MediaCommandsTest, PlaysTheTuneOnceAndAgainAfterSeekingToTheStart) {
  const Tune tune = ShortTune();
  const double seconds = authoring::TuneSeconds(tune);
  WriteBytes(dir / "tune.mid", EncodeMidi(tune));

  ASSERT_EQ(Send("open \"" + (dir / "tune.mid").string() + "\" alias bgm"), 0u) << SDL_GetError();
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  // Asked after the open, because SDL_mixer has no format to report until its device is open. The
  // values are needed to turn file sizes and frame numbers into seconds.
  ASSERT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 1);
  // The recording is read back as 16-bit samples below, so any other format would make the
  // measurements meaningless.
  ASSERT_EQ(format, AUDIO_S16SYS);
  const double bytesPerSecond = 2.0 * channels * frequency;
  EXPECT_EQ(Mode().reply, "stopped") << "opened, not yet played";

  // How far the recording had come when the mode first said "stopped".
  std::vector<double> stoppedAt;
  // The second round repeats the first after a seek, which shows that the seek really rewinds a
  // tune that has ended.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Send("play bgm"), 0u);
    EXPECT_EQ(Mode().reply, "playing") << "play returns at once";
    EXPECT_EQ(WaitWhilePlaying(), "stopped");
    // Expresses the moment as a position in the recording, the same time line the burst onsets are
    // measured on, so the two can be compared later.
    stoppedAt.push_back(static_cast<double>(fs::file_size(audioFile)) / bytesPerSecond);
    // At the end the position stays at the end: play alone does not start it again.
    EXPECT_EQ(Send("play bgm"), 0u);
    EXPECT_EQ(Mode().reply, "stopped");
    // The pause also has to leave more than 0.2 s of silence in the recording, or Bursts would
    // join the two rounds into one.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));  // the release dies away
    EXPECT_EQ(Send("seek bgm to start"), 0u);
    EXPECT_EQ(Mode().reply, "stopped");
  }
  EXPECT_EQ(Send("close bgm"), 0u);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "close releases the audio device";
  EXPECT_NE(Send("status bgm mode"), 0u) << "closed";

  std::ifstream in(audioFile, std::ios::binary);
  // Two bytes make one sample. The file is read only after the close, when the audio device no
  // longer writes to it.
  std::vector<std::int16_t> samples(fs::file_size(audioFile) / sizeof(std::int16_t));
  in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
  const std::vector<Burst> bursts = Bursts(samples, channels, frequency);
  // Must hold before the loop, which uses the burst index for stoppedAt and its two entries as
  // well.
  ASSERT_EQ(bursts.size(), 2u) << "two plays, silence between them";
  for (std::size_t i = 0; i < bursts.size(); ++i) {
    SCOPED_TRACE(i);
    const double onset = static_cast<double>(bursts[i].first) / frequency;
    const double fadeOut = static_cast<double>(bursts[i].last) / frequency;
    // For this tune of 1.0 s the sound must last from 0.9 s to 2.0 s.
    EXPECT_GE(fadeOut - onset, seconds - 0.1) << "the whole tune sounds";
    EXPECT_LE(fadeOut - onset, seconds + 1.0) << "and then only its release";
    // The mode turns to "stopped" once the tune has played out, not before; a
    // little later by the polling and the buffers on the way to the file.
    EXPECT_GE(stoppedAt[i] - onset, seconds - 0.05);
    // With a tune of 1.0 s, "stopped" has to appear between 0.95 s and 1.4 s after the onset.
    EXPECT_LE(stoppedAt[i] - onset, seconds + 0.4);
    EXPECT_GT(bursts[i].rms, 1000.0) << "audible, not just noise";
  }
}

TEST_F(MediaCommandsTest, AFailedOpenLeavesEveryLaterCommandFailingAndTheReplyUntouched) {
  WriteBytes(dir / "text.mid", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', ' ', 't', 'h', 'i', 's',
                                ' ', 'i', 's', ' ', 'n', 'o', 't', ' ', 'M', 'I', 'D', 'I'});
  std::vector<std::uint8_t> headerOnly = EncodeMidi(ShortTune());
  // Those 14 bytes are the 8 of the chunk's kind and length plus the 6 of its body.
  headerOnly.resize(14);  // a header chunk with no track
  WriteBytes(dir / "header.mid", headerOnly);
  WriteBytes(dir / "good.mid", EncodeMidi(ShortTune()));
  // Each case spoils a single thing, the file, the audio driver or the soundfont, and leaves the
  // others usable, so the error code can be tied to its cause.
  const struct {
    const char* what;
    fs::path file;
    const char* soundFont;
    const char* audioDriver;
    std::uint32_t error;
  } cases[] = {
      {"no such file", dir / "missing.mid", kGeneralMidiSoundFont, "disk", MediaFileNotFound},
      {"a text file", dir / "text.mid", kGeneralMidiSoundFont, "disk", MediaInvalidFile},
      {"a header without track", dir / "header.mid", kGeneralMidiSoundFont, "disk", MediaInvalidFile},
      {"a directory", dir, kGeneralMidiSoundFont, "disk", MediaInvalidFile},
      {"no audio device", dir / "good.mid", kGeneralMidiSoundFont, "no-such-driver", MediaCannotLoadDriver},
      {"no soundfont", dir / "good.mid", "/nonexistent/none.sf2", "disk", MediaCannotLoadDriver},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    setenv("SDL_AUDIODRIVER", c.audioDriver, 1);
    // Every case gets its own interpreter, created after the driver is chosen. The fixture's
    // shared one is not used here.
    SdlMediaCommands player(c.soundFont);
    char buffer[256];
    // A filler other than NUL makes any write visible, even that of an empty reply.
    std::memset(buffer, '#', sizeof buffer);
    const std::string open = "open \"" + c.file.string() + "\" alias bgm";
    EXPECT_EQ(player.Send(open.c_str(), buffer, 256), c.error);
    for (const char* later : {"play bgm", "status bgm mode", "seek bgm to start", "play bgm", "close bgm"}) {
      // The failed open created no alias, so "bgm" is an unknown name to every later command, the
      // close included.
      EXPECT_EQ(player.Send(later, buffer, 256), MediaInvalidDeviceName) << later;
    }
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(256, '#'));
    // Checked while the player still exists, so the failed open itself must have let go of the
    // device, not the destructor.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "nothing of the audio device is left open";
  }
}

TEST_F(MediaCommandsTest, AnswersOnlyTheShowsCommandsAndRespectsTheReplyLength) {
  // Before any open nothing touches the audio device.
  EXPECT_NE(Send("status bgm mode"), 0u);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);

  WriteBytes(dir / "tune.mid", EncodeMidi(ShortTune()));
  const std::string path = (dir / "tune.mid").string();
  ASSERT_EQ(Send("open \"" + path + "\" alias bgm"), 0u);
  EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);

  // The alias bgm stays open through the whole table. The duplicate alias cases and the one
  // refused with MediaDeviceOpen depend on that, so a command that closed it must not be added
  // here.
  const struct {
    std::string command;
    std::uint32_t error;
  } refused[] = {
      {"", MediaMissingCommandString},
      {"   ", MediaMissingCommandString},
      {"stop bgm", MediaUnrecognizedCommand},
      {"pause bgm", MediaUnrecognizedCommand},
      {"\"play\" bgm", MediaUnrecognizedCommand},
      {"play", MediaMissingDeviceName},
      {"play other", MediaInvalidDeviceName},
      {"play \"bgm\"", MediaInvalidDeviceName},
      {"play bgm wait", MediaUnrecognizedKeyword},
      {"play bgm from 0", MediaUnrecognizedKeyword},
      {"status bgm", MediaMissingParameter},
      {"status bgm position", MediaUnrecognizedKeyword},
      {"status bgm mode mode", MediaUnrecognizedKeyword},
      {"seek bgm", MediaMissingParameter},
      {"seek bgm to end", MediaUnrecognizedKeyword},
      {"seek bgm to start now", MediaUnrecognizedKeyword},
      {"close all", MediaCannotUseAll},
      {"close bgm now", MediaUnrecognizedKeyword},
      {"open", MediaFilenameRequired},
      {"open \"" + path + "\"", MediaMissingParameter},
      {"open \"" + path + "\" alias", MediaMissingParameter},
      {"open \"" + path + "\" type sequencer", MediaUnrecognizedKeyword},
      {"open \"" + path + " alias second", MediaNoClosingQuote},
      {"open \"" + path + "\"alias second", MediaUnrecognizedKeyword},
      {"open \"" + path + "\" alias bgm", MediaDuplicateAlias},
      {"open \"" + path + "\" alias BGM", MediaDuplicateAlias},
      {"open \"" + path + "\" alias second", MediaDeviceOpen},
      {"open \"" + path + "\" alias all", MediaCannotUseAll},
  };
  for (const auto& c : refused) {
    // Filled again for every command, so a write by one case cannot be hidden by or blamed on
    // another.
    std::memset(reply, '#', sizeof reply);
    EXPECT_EQ(Send(c.command), c.error) << c.command;
    EXPECT_EQ(std::string(reply, sizeof reply), std::string(sizeof reply, '#')) << c.command;
  }
  // A null command is refused with the same code as an empty or blank one.
  EXPECT_EQ(media.Send(nullptr, reply, 256), MediaMissingCommandString);

  // "stopped" and its NUL need 8 bytes: with 7 the reply does not fit and nothing is written.
  std::memset(reply, '#', sizeof reply);
  EXPECT_EQ(media.Send("status bgm mode", reply, 7), MediaParamOverflow);
  EXPECT_EQ(std::string(reply, 8), "########");
  // Exactly enough room. The next check finds the NUL at index 7 and the filler at index 8
  // untouched.
  EXPECT_EQ(media.Send("status bgm mode", reply, 8), 0u);
  // The length is given because the text contains a NUL, at which the plain constructor would
  // stop.
  EXPECT_EQ(std::string(reply, 9), std::string("stopped\0#", 9));
  // No buffer at all counts as wanting no reply and succeeds, unlike a buffer that is too short.
  EXPECT_EQ(media.Send("status bgm mode", nullptr, 0), 0u);

  // Keywords and the alias are matched without regard to case, blanks may repeat.
  EXPECT_EQ(Send("  STATUS   Bgm\tMODE "), 0u);
  EXPECT_STREQ(reply, "stopped");
  EXPECT_EQ(Send("Close BGM"), 0u);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  // After the close the alias may be opened again.
  EXPECT_EQ(Send("open \"" + path + "\" alias bgm"), 0u);
  EXPECT_EQ(Send("close bgm"), 0u);
}

}  // namespace
}  // namespace slidesaver::sdl
