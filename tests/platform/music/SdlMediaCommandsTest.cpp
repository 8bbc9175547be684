// The Linux media command interpreter, playing real MIDI through FluidSynth
// into SDL's disk audio driver, whose file the tests then listen to.
#include "platform/music/SdlMediaCommands.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "authoring/music/MidiTune.h"
#include "platform/headless/HeadlessPlatform.h"
#include "show/MidiFile.h"

namespace slidesaver::music {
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
  const std::uint8_t roots[] = {60, 65, 67, 72};
  for (std::uint32_t i = 0; i < 4; ++i) {
    for (std::uint8_t step : {0, 4, 7}) {
      tune.notes.push_back({i * 480, 480, 0, static_cast<std::uint8_t>(roots[i] + step), 120});
    }
  }
  return tune;
}

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Status {
  std::uint32_t result;
  std::string reply;
};

class MediaCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(files.OwnTempDir());
    audioFile = dir / "audio.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", audioFile.c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY");  // the disk driver keeps real time
  }

  // Plays the tune from its start for that many seconds of output, rendered
  // faster than real time, through a player of its own; the stereo samples.
  std::vector<std::int16_t> Record(const fs::path& tune, double seconds) {
    setenv("SDL_DISKAUDIODELAY", "1", 1);  // a millisecond a buffer
    SdlMediaCommands player;
    char buffer[256] = {};
    const std::string open = "open \"" + tune.string() + "\" alias bgm";
    EXPECT_EQ(player.Send(open.c_str(), buffer, 256), 0u) << tune;
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    EXPECT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 1);
    EXPECT_EQ(frequency, 44100);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(format, AUDIO_S16SYS);
    // The device has been writing silence since the open; the tune starts at
    // the play (a buffer later at most).
    EXPECT_EQ(player.Send("play bgm", buffer, 256), 0u);
    const std::uintmax_t start = fs::file_size(audioFile);
    const auto bytes = static_cast<std::uintmax_t>(seconds * 44100) * 4;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (fs::file_size(audioFile) < start + bytes && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(player.Send("close bgm", buffer, 256), 0u);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes / 2));
    std::ifstream in(audioFile, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(start));
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(bytes));
    EXPECT_EQ(static_cast<std::uintmax_t>(in.gcount()), bytes) << "the recording came short";
    return samples;
  }

  std::uint32_t Send(const std::string& command) {
    return media.Send(command.c_str(), reply, 256);
  }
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
  std::size_t first, last;
  double rms;
};

std::vector<Burst> Bursts(const std::vector<std::int16_t>& samples, int channels, int frequency) {
  constexpr int kThreshold = 300;
  const std::size_t gap = static_cast<std::size_t>(frequency) / 5;  // 0.2 s of silence ends a burst
  std::vector<Burst> bursts;
  double sum = 0;
  std::size_t count = 0;
  const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
  for (std::size_t f = 0; f < frames; ++f) {
    int peak = 0;
    for (int c = 0; c < channels; ++c) peak = std::max(peak, std::abs(int{samples[f * channels + c]}));
    if (peak <= kThreshold) continue;
    if (bursts.empty() || f - bursts.back().last > gap) {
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
  if (!bursts.empty()) bursts.back().rms = std::sqrt(sum / static_cast<double>(count));
  return bursts;
}

TEST_F(MediaCommandsTest, PlaysTheTuneOnceAndAgainAfterSeekingToTheStart) {
  const Tune tune = ShortTune();
  const double seconds = authoring::TuneSeconds(tune);
  WriteBytes(dir / "tune.mid", EncodeMidi(tune));

  ASSERT_EQ(Send("open \"" + (dir / "tune.mid").string() + "\" alias bgm"), 0u) << SDL_GetError();
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  ASSERT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 1);
  ASSERT_EQ(format, AUDIO_S16SYS);
  const double bytesPerSecond = 2.0 * channels * frequency;
  EXPECT_EQ(Mode().reply, "stopped") << "opened, not yet played";

  // How far the recording had come when the mode first said "stopped".
  std::vector<double> stoppedAt;
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Send("play bgm"), 0u);
    EXPECT_EQ(Mode().reply, "playing") << "play returns at once";
    EXPECT_EQ(WaitWhilePlaying(), "stopped");
    stoppedAt.push_back(static_cast<double>(fs::file_size(audioFile)) / bytesPerSecond);
    // At the end the position stays at the end: play alone does not start it again.
    EXPECT_EQ(Send("play bgm"), 0u);
    EXPECT_EQ(Mode().reply, "stopped");
    std::this_thread::sleep_for(std::chrono::milliseconds(900));  // the release dies away
    EXPECT_EQ(Send("seek bgm to start"), 0u);
    EXPECT_EQ(Mode().reply, "stopped");
  }
  EXPECT_EQ(Send("close bgm"), 0u);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "close releases the audio device";
  EXPECT_NE(Send("status bgm mode"), 0u) << "closed";

  std::ifstream in(audioFile, std::ios::binary);
  std::vector<std::int16_t> samples(fs::file_size(audioFile) / sizeof(std::int16_t));
  in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
  const std::vector<Burst> bursts = Bursts(samples, channels, frequency);
  ASSERT_EQ(bursts.size(), 2u) << "two plays, silence between them";
  for (std::size_t i = 0; i < bursts.size(); ++i) {
    SCOPED_TRACE(i);
    const double onset = static_cast<double>(bursts[i].first) / frequency;
    const double fadeOut = static_cast<double>(bursts[i].last) / frequency;
    EXPECT_GE(fadeOut - onset, seconds - 0.1) << "the whole tune sounds";
    EXPECT_LE(fadeOut - onset, seconds + 1.0) << "and then only its release";
    // The mode turns to "stopped" once the tune has played out, not before; a
    // little later by the polling and the buffers on the way to the file.
    EXPECT_GE(stoppedAt[i] - onset, seconds - 0.05);
    EXPECT_LE(stoppedAt[i] - onset, seconds + 0.4);
    EXPECT_GT(bursts[i].rms, 200.0) << "audible, not just noise";
  }
}

TEST_F(MediaCommandsTest, AFailedOpenLeavesEveryLaterCommandFailingAndTheReplyUntouched) {
  WriteBytes(dir / "text.mid", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', ' ', 't', 'h', 'i', 's',
                                ' ', 'i', 's', ' ', 'n', 'o', 't', ' ', 'M', 'I', 'D', 'I'});
  std::vector<std::uint8_t> headerOnly = EncodeMidi(ShortTune());
  headerOnly.resize(14);  // a header chunk with no track
  WriteBytes(dir / "header.mid", headerOnly);
  WriteBytes(dir / "good.mid", EncodeMidi(ShortTune()));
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
    SdlMediaCommands player(c.soundFont);
    char buffer[256];
    std::memset(buffer, '#', sizeof buffer);
    const std::string open = "open \"" + c.file.string() + "\" alias bgm";
    EXPECT_EQ(player.Send(open.c_str(), buffer, 256), c.error);
    for (const char* later : {"play bgm", "status bgm mode", "seek bgm to start", "play bgm", "close bgm"}) {
      EXPECT_EQ(player.Send(later, buffer, 256), MediaInvalidDeviceName) << later;
    }
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(256, '#'));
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
    std::memset(reply, '#', sizeof reply);
    EXPECT_EQ(Send(c.command), c.error) << c.command;
    EXPECT_EQ(std::string(reply, sizeof reply), std::string(sizeof reply, '#')) << c.command;
  }
  EXPECT_EQ(media.Send(nullptr, reply, 256), MediaMissingCommandString);

  // "stopped" and its NUL need 8 bytes: with 7 the reply does not fit and nothing is written.
  std::memset(reply, '#', sizeof reply);
  EXPECT_EQ(media.Send("status bgm mode", reply, 7), MediaParamOverflow);
  EXPECT_EQ(std::string(reply, 8), "########");
  EXPECT_EQ(media.Send("status bgm mode", reply, 8), 0u);
  EXPECT_EQ(std::string(reply, 9), std::string("stopped\0#", 9));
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

// Real tunes, from Debian's planetblupi-music-midi, openttd-openmsx and
// freedink-data (scripts/debian-packages.txt).
const fs::path kBlupi = "/usr/share/planetblupi/music/";
const fs::path kOpenMsx = "/usr/share/games/openttd/baseset/openmsx/";
const fs::path kDink = "/usr/share/games/dink/dink/Sound/";

double Rms(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += double{samples[i]} * samples[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

TEST_F(MediaCommandsTest, RealTunesNeitherClipNorGoSilent) {
  // The loudest of them: at SDL_mixer's full volume each clips on 5 to 20 %
  // of its samples in its first seconds; at FluidSynth's own default gain the
  // first two clip within their first 30.
  const fs::path tunes[] = {kBlupi / "music009.mid", kOpenMsx / "ttsong_iii_imuh3.mid",
                            kOpenMsx / "flying_scotsman.mid", kDink / "dance.mid"};
  for (const fs::path& tune : tunes) {
    SCOPED_TRACE(tune.string());
    ASSERT_TRUE(fs::exists(tune)) << "a package of scripts/debian-packages.txt is not installed";
    const std::vector<std::int16_t> samples = Record(tune, 30);
    const auto clipped = std::count_if(samples.begin(), samples.end(), [](std::int16_t s) { return s >= 32767 || s <= -32767; });
    const int peak = std::abs(int{*std::max_element(samples.begin(), samples.end(), [](std::int16_t a, std::int16_t b) {
      return std::abs(int{a}) < std::abs(int{b});
    })});
    EXPECT_EQ(clipped, 0) << "peak " << peak;
    EXPECT_GT(peak, 3000) << "heard";
    EXPECT_GT(Rms(samples, 0, samples.size()), 300.0) << "heard";
  }
}

TEST_F(MediaCommandsTest, ATuneInRunningStatusAfterAMetaEventSoundsOnPastIt) {
  // Track 4 of this tune goes on in running status after a meta event, which
  // FluidSynth reads as the end of the track. The test plays its tempo track
  // and that track alone.
  const fs::path real = kDink / "104.mid";
  ASSERT_TRUE(fs::exists(real)) << "freedink-data (scripts/debian-packages.txt) is not installed";
  std::ifstream in(real, std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GE(file.size(), 14u);
  std::vector<std::uint8_t> two(file.begin(), file.begin() + 14);
  two[11] = 2;
  int track = 0;
  for (std::size_t at = 14; at + 8 <= file.size();) {
    const std::size_t length = (std::size_t{file[at + 4]} << 24) | (std::size_t{file[at + 5]} << 16) |
                               (std::size_t{file[at + 6]} << 8) | file[at + 7];
    ++track;
    if (track == 1 || track == 4) two.insert(two.end(), file.begin() + at, file.begin() + at + 8 + length);
    at += 8 + length;
  }
  // When the first such event comes: through the tempo track's changes.
  MidiHeader header;
  std::map<std::uint64_t, std::uint32_t> tempos;
  std::uint64_t eventTick = 0;
  bool afterMeta = false;
  ASSERT_EQ(ReadMidiFile(two, header, [&](const MidiEvent& e) {
              if (e.status == 0xFF && e.metaType == 0x51) tempos[e.tick] = (e.data[0] << 16) | (e.data[1] << 8) | e.data[2];
              if (!e.statusInFile && afterMeta && eventTick == 0) eventTick = e.tick;
              afterMeta = e.status == 0xFF;
            }),
            std::nullopt);
  ASSERT_GT(eventTick, 0u);
  double eventSeconds = 0;
  std::uint64_t tick = 0;
  std::uint32_t tempo = 500000;
  for (const auto& [change, micros] : tempos) {
    if (change >= eventTick) break;
    eventSeconds += static_cast<double>(change - tick) * tempo / header.division / 1e6;
    tick = change;
    tempo = micros;
  }
  eventSeconds += static_cast<double>(eventTick - tick) * tempo / header.division / 1e6;
  ASSERT_GT(eventSeconds, 5.0);
  WriteBytes(dir / "two.mid", two);

  const std::vector<std::int16_t> samples = Record(dir / "two.mid", eventSeconds + 12);
  const auto at = [&](double seconds) { return static_cast<std::size_t>(seconds * 44100) * 2; };
  EXPECT_GT(Rms(samples, 0, at(eventSeconds)), 60.0) << "before the event";
  // Seconds after it, past the release of what sounded before.
  for (double from = eventSeconds + 2; from + 2 <= eventSeconds + 12; from += 2) {
    EXPECT_GT(Rms(samples, at(from), at(from + 2)), 60.0) << "from " << from << " s, the event at " << eventSeconds << " s";
  }
}

}  // namespace
}  // namespace slidesaver::music
