// slidesaver-tool as a user runs it: pack, info, render and demo.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "PictureEncoders.h"
#include "PictureMakers.h"
#include "Sha256.h"
#include "ShowFile.h"
#include "ShowInfo.h"
#include "ToolTestSupport.h"
#include "support/TestShows.h"
#include "effects/EffectModule.h"
#include "platform/decode/PictureFileDecoder.h"
#include "show/ShowDataFile.h"

namespace slidesaver::tooltest {
namespace {

using authoring::EncodePng;
using authoring::SolidPicture;
using nlohmann::json;

// Hashes by pointer and length, so zero bytes inside the string count like others.
std::string Sha(const std::string& bytes) {
  return authoring::Sha256Hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// True when the first newline is also the last character. The empty check is needed: for an empty
// string size() - 1 wraps to npos, which is also what find returns when it finds nothing, and the
// two would compare equal.
bool IsOneLine(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

// A directory with pictures and a stand-in player to pack them with.
class ToolTest : public ::testing::Test {
 protected:
  // Builds the inputs the tests share. Each test has its own scratch directory, so it may
  // overwrite or delete them freely.
  void SetUp() override {
    fs::copy_file(SLIDESAVER_PLAYER, dir_ / "player");
    // Replaces the mode outright, so the tests start from a player with 0755 whatever mode the
    // copied file had.
    fs::permissions(dir_ / "player", fs::perms(0755), fs::perm_options::replace);
    Png("red.png", 40, 30, MakePixel(255, 0, 0));
    // The sizes are chosen against a 100 x 80 canvas: this picture leaves odd margins of 59 and
    // 49, and big.png is 3 and 5 larger than the canvas, so centring has to round both positive
    // and negative halves.
    Png("odd.png", 41, 31, MakePixel(0, 255, 0));
    Png("big.png", 103, 85, MakePixel(0, 0, 255));
    fs::create_directory(dir_ / "other");
    // Has the same file name as the first picture but other contents, for the tests on clashing
    // names and on inputs in a subdirectory.
    Png("other/red.png", 10, 10, MakePixel(1, 2, 3));
    // A standard MIDI file: the header and one track that only ends.
    WriteFileBytes(dir_ / "tune.mid", std::string("MThd\0\0\0\6\0\0\0\1\1\xE0MTrk\0\0\0\4\0\xFF\x2F\0", 26));
    // The extension promises a picture and the contents are none, so only decoding can tell.
    WriteFileBytes(dir_ / "broken.png", std::string("plain text, not a picture"));
  }

  void Png(const std::string& name, int w, int h, Pixel color) { WriteFileBytes(dir_ / name, EncodePng(SolidPicture(w, h, color))); }

  // Writes the manifest and packs it into show.scr.
  ToolRun Pack(const std::string& manifest, const std::string& extra = "") {
    // Overwrites the manifest of an earlier call. The result is returned unchecked, because some
    // callers expect the pack to fail; extra goes at the end of the command line.
    WriteFileBytes(dir_ / "show.json", manifest);
    return RunTool("pack " + Quote((dir_ / "show.json").string()) + " --out " + Quote(Show().string()) +
                   " --player " + Quote((dir_ / "player").string()) + extra);
  }

  // ASSERT_ macros need a function returning void, so the exit code is only expected here. If the
  // tool printed nothing, json::parse throws and the test fails at that point.
  json InfoJson(const fs::path& show) {
    const ToolRun run = RunTool("info --json " + Quote(show.string()));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return json::parse(run.out);
  }

  fs::path Show() const { return dir_ / "show.scr"; }

  // compare clips its range to the length of the show, so a show shorter than the player compares
  // unequal instead of reading past the end.
  bool StartsWithPlayer(const fs::path& show) const {
    const std::string player = ReadFileBytes(dir_ / "player");
    return ReadFileBytes(show).compare(0, player.size(), player) == 0;
  }

  ScratchDir dir_;
};

// Packs five slides that differ in time, offset, transition and name, and reads them back through
// both forms of info. Together they cover default and explicit values, a repeated picture, and one
// picture stored under two names.
TEST_F(ToolTest, PackThenInfoRoundTrip) {
  const std::string name = "caf\xC3\xA9 pic";  // stored as its UTF-8 bytes
  const ToolRun pack = Pack(R"({
    "canvas": {"width": 100, "height": 80},
    "background": "#FF8000",
    "music": {"file": "tune.mid", "name": "bgm.midi"},
    "slides": [
      {"picture": "red.png", "time": 1000},
      {"picture": "odd.png", "time": 0, "transition": "slide-from-left"},
      {"picture": "big.png", "time": -5, "offset": "center", "transition": 10},
      {"picture": "red.png", "time": 7, "offset": [-3, 2147483647], "transition": "spiral-tiles"},
      {"picture": "odd.png", "name": ")" + name + R"(", "time": 20, "transition": "cut"}
    ]})");
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  EXPECT_EQ(pack.out, "packed 5 slides with the music bgm.midi onto the Linux player: " + Show().string() + "\n");
  EXPECT_EQ(pack.err, "");
  // The packed show has to be executable like the player it starts with; the mask leaves only the
  // permission bits to compare.
  EXPECT_EQ(fs::status(Show()).permissions() & fs::perms::mask, fs::perms(0755));
  EXPECT_TRUE(StartsWithPlayer(Show()));

  const json info = InfoJson(Show());
  EXPECT_EQ(info["PictureWidth"], 100);
  EXPECT_EQ(info["PictureHeight"], 80);
  // Red is in the lowest byte of the stored colour, so #FF8000 comes back as 0x0080FF.
  EXPECT_EQ(info["BackColor"], 0x0080FF);
  EXPECT_EQ(info["SlideCount"], 5);
  EXPECT_EQ(info["BgmFileName"], "bgm.midi");
  EXPECT_EQ(info["BgmFileData"]["size"], 26);
  EXPECT_EQ(info["BgmFileData"]["sha256"], Sha(ReadFileBytes(dir_ / "tune.mid")));

  // One row for each slide, in the order of the manifest; file names the picture whose bytes the
  // record has to hold.
  struct Expected {
    std::string name;
    int time, x, y, code;
    std::string file;  // empty: the placeholder
  };
  // A slide without an offset is centred: red.png gives (100 - 40) / 2 = 30 and (80 - 30) / 2 =
  // 25. A slide without a transition gets code 0, the same as "cut". Times and explicit offsets
  // pass through as they are, down to -5 and up to 2147483647.
  const Expected slides[] = {
      {"red.png", 1000, 30, 25, 0, "red.png"},
      {"odd.png", 0, 29, 24, 5, "odd.png"},   // (100 - 41) / 2 and (80 - 31) / 2, truncated
      {"big.png", -5, -1, -2, 10, "big.png"},  // halves of -3 and -5 truncated towards 0
      {"red.png", 7, -3, 2147483647, 9, ""},   // the same file again: stored once
      {authoring::BytesToUtf8(name), 20, 29, 24, 0, "odd.png"},  // the same file under a name of its own
  };
  // Stops here on a wrong count, because the loop below indexes the array by the expected rows.
  ASSERT_EQ(info["Slides"].size(), std::size(slides));
  for (std::size_t i = 0; i < std::size(slides); ++i) {
    const json& slide = info["Slides"][i];
    SCOPED_TRACE("slide " + std::to_string(i));
    EXPECT_EQ(slide["FileName"], slides[i].name);
    EXPECT_EQ(slide["ShowTime"], slides[i].time);
    EXPECT_EQ(slide["OffsetX"], slides[i].x);
    EXPECT_EQ(slide["OffsetY"], slides[i].y);
    EXPECT_EQ(slide["EffectNo"], slides[i].code);
    // The placeholder is one zero byte, so its size is 1 and its hash is that of this byte, not of
    // an empty file.
    const std::string data = slides[i].file.empty() ? std::string(1, '\0') : ReadFileBytes(dir_ / slides[i].file);
    EXPECT_EQ(slide["FileData"]["size"], data.size());
    EXPECT_EQ(slide["FileData"]["sha256"], Sha(data));
  }
  // Takes the name from JSON text back to bytes, which have to be the very ones put into the
  // manifest.
  EXPECT_EQ(authoring::Utf8ToBytes(info["Slides"][4]["FileName"].get<std::string>()), name);

  const ToolRun table = RunTool("info " + Quote(Show().string()));
  EXPECT_EQ(table.exitCode, 0);
  EXPECT_NE(table.out.find("100 x 80"), std::string::npos);
  EXPECT_NE(table.out.find("#FF8000"), std::string::npos);
  EXPECT_NE(table.out.find("repeats 0, placeholder"), std::string::npos);
  // The first and the last match are at the same place only if the word occurs once.
  EXPECT_EQ(table.out.find("placeholder"), table.out.rfind("placeholder")) << table.out;  // that slide alone
  EXPECT_NE(table.out.find("5 slide-from-left"), std::string::npos);
}

// Runs copies of the tool from two directory layouts without --player, so the tool has to find the
// player from its own location.
TEST_F(ToolTest, DefaultPlayerIsTheOneBuiltOrInstalledBesideTheTool) {
  WriteFileBytes(dir_ / "show.json", std::string(R"({"canvas": {"width": 40, "height": 30},
    "slides": [{"picture": "red.png", "time": 5}]})"));
  // The build tree's layout, and the installed one (cmake --install, the package).
  const struct {
    const char* tool;
    const char* player;
  } layouts[] = {
      {"apps/slidesaver-tool/slidesaver-tool", "apps/slidesaver/slidesaver"},
      {"usr/bin/slidesaver-tool", "usr/lib/slidesaver/slidesaver"},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.tool);
    const fs::path tool = dir_ / layout.tool;
    const fs::path player = dir_ / layout.player;
    fs::create_directories(tool.parent_path());
    fs::copy_file(SLIDESAVER_TOOL, tool);
    const std::string pack = "pack " + Quote((dir_ / "show.json").string()) + " --out " + Quote(Show().string());
    // Runs the copied tool through the shell, since the copy's location is what matters here.
    // Errors go to a file that each run overwrites.
    const auto run = [&] {
      const std::string command = Quote(tool.string()) + " " + pack + " 2>" + Quote((dir_ / "err").string());
      return std::system(command.c_str());
    };

    // The player is not in place yet. The run has to fail, name the path where it looked, and
    // create no show.
    EXPECT_NE(run(), 0);
    const std::string err = ReadFileBytes(dir_ / "err");
    EXPECT_TRUE(IsOneLine(err)) << err;
    EXPECT_NE(err.find(player.string() + " does not exist"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(Show()));

    // Now the player is put at the path the error named, and the same command has to succeed.
    fs::create_directories(player.parent_path());
    fs::copy_file(dir_ / "player", player);
    ASSERT_EQ(run(), 0) << ReadFileBytes(dir_ / "err");
    EXPECT_TRUE(StartsWithPlayer(Show()));
    // Without this the next layout would find a show already there and fail its check that none
    // was created.
    fs::remove(Show());
  }
}

// Writes the show directly, because pack would refuse it: transition 42 is outside 0 to 10, and
// there are more records than SlideCount says. info has to list what is stored rather than what
// would play.
TEST_F(ToolTest, InfoJsonListsRecordsBeyondSlideCountAndEveryNameByte) {
  ShowData show;
  show.PictureWidth = 8;
  show.PictureHeight = 6;
  show.SlideCount = 1;
  std::string allBytes;
  // Every byte value except 0, so the name also holds quotes, control characters and sequences
  // that are not valid UTF-8. It still has to survive the way through JSON and back.
  for (int b = 1; b < 256; ++b) allBytes += static_cast<char>(b);
  show.Slides = {{"a", 1, 0, 0, 0, {1, 2, 3}}, {allBytes, 2, 0, 0, 42, {}}};
  authoring::WriteShowFile(dir_ / "player", show, Show());
  const json info = InfoJson(Show());
  EXPECT_EQ(info["SlideCount"], 1);
  ASSERT_EQ(info["Slides"].size(), 2u);
  EXPECT_EQ(authoring::Utf8ToBytes(info["Slides"][1]["FileName"].get<std::string>()), allBytes);
  EXPECT_EQ(info["Slides"][1]["EffectNo"], 42);
  EXPECT_EQ(info["Slides"][1]["FileData"]["size"], 0);
}

TEST_F(ToolTest, InfoReadsEachStoredFileToItsLastByteAndNoFurther) {
  // Two full chunks and 5 bytes more, so the last read is a short one.
  std::vector<std::uint8_t> large(2 * kFileChunk + 5);  // hashed over several reads
  // The product alone repeats every 256 bytes. The i >> 20 term raises the pattern by one with
  // each further MiB, so bytes exactly a MiB apart differ and a chunk read twice or out of order
  // shows in the hash.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>((i * 131 + (i >> 20)) & 0xFF);
  // A PNG's signature and the head of its IHDR chunk: the header reader's
  // whole read ends at the last stored byte.
  const std::vector<std::uint8_t> head = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                          0,    0,   1,   44,  0,    0,    0,    7,    8, 2};
  ShowData show;
  show.PictureWidth = 8;
  show.PictureHeight = 6;
  show.SlideCount = 2;
  // The short header is the last slide's data, so a read past its end would run into whatever
  // follows it in the file.
  show.Slides = {{"a", 1, 0, 0, 0, large}, {"b", 1, 0, 0, 0, head}};
  authoring::WriteShowFile(dir_ / "player", show, Show());
  const json info = InfoJson(Show());
  EXPECT_EQ(info["Slides"][0]["FileData"]["size"], large.size());
  EXPECT_EQ(info["Slides"][0]["FileData"]["sha256"], Sha(std::string(large.begin(), large.end())));
  const json& picture = info["Slides"][1]["FileData"];
  // value() gives the default when a key is absent, so a header that was not recognised shows up
  // as a failed comparison with the dump beside it.
  EXPECT_EQ(picture.value("format", ""), "PNG") << picture.dump();
  // PNG stores sizes highest byte first: 0, 0, 1, 44 is 256 + 44 = 300.
  EXPECT_EQ(picture.value("width", 0), 300);
  EXPECT_EQ(picture.value("height", 0), 7);
}

TEST_F(ToolTest, InfoOnFilesWithoutAReadableBlock) {
  // Appends the block length as four bytes, lowest first, which is how a show file ends.
  const auto withTrailer = [](std::string body, std::uint32_t trailer) {
    for (int i = 0; i < 4; ++i) body += static_cast<char>((trailer >> (8 * i)) & 0xFF);
    return body;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Each row breaks one step of finding the block. 0xFFFFFFF0 is -16 as a signed number, and 1000
  // is more than the 10 bytes of "player" and its trailer. In the last two rows the block is the
  // whole file: 10 + 4 = 14 bytes, too few for the 16-byte header, and 16 + 12 + 4 = 32 bytes,
  // where the header is complete and reading fails after it.
  const Case cases[] = {
      {"empty", ""},
      {"three bytes", "abc"},
      {"block length 0", withTrailer("player", 0)},
      {"negative block length", withTrailer("player", 0xFFFFFFF0u)},
      {"block longer than the file", withTrailer("player", 1000)},
      {"header cut short", withTrailer(std::string(10, '\0'), 14)},
      {"music count past the end",
       withTrailer(std::string(16, '\0') + std::string("\0\0\1\0\xFF\xFF\0\0\0\0\0\0", 12), 32)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(dir_ / "bad.scr", c.bytes);
    // The reason comes from the reader itself, so the test checks that the tool passes it on word
    // for word without fixing the wording here.
    const ShowReadResult expected = authoring::ReadShowFile(dir_ / "bad.scr");
    ASSERT_FALSE(expected.Ok());
    // Both forms have to fail before printing anything, so that a caller reading JSON does not get
    // half of it.
    for (const char* flags : {"", "--json "}) {
      const ToolRun run = RunTool(std::string("info ") + flags + Quote((dir_ / "bad.scr").string()));
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "no readable show data block: " + expected.Reason + "\n");
    }
  }
  const ToolRun missing = RunTool("info " + Quote((dir_ / "missing.scr").string()));
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.out, "");
  // rfind with position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(missing.err.rfind("no readable show data block: ", 0), 0u);
  EXPECT_TRUE(IsOneLine(missing.err));
}

TEST_F(ToolTest, PackRefusesBadManifestsWithOneLineAndLeavesTheOutputAlone) {
  const std::string canvas = R"("canvas": {"width": 100, "height": 80})";
  // Puts the slides into an otherwise valid manifest. more lands at the top level right after the
  // canvas, so it has to begin with its own comma.
  const auto manifest = [&](const std::string& slides, const std::string& more = "") {
    return "{" + canvas + more + ", \"slides\": [" + slides + "]}";
  };
  const std::string red = R"({"picture": "red.png", "time": 10})";
  // extra has a default, so only the rows about the player need to give it.
  struct Case {
    const char* what;
    std::string manifest;
    const char* message;  // a part of the error line
    std::string extra = "";
  };
  const Case cases[] = {
      {"bad JSON", "{\"canvas\": ", "bad JSON"},
      {"not an object", "[]", "JSON object"},
      {"unknown key", manifest(red, R"(, "colour": "#000000")"), "unknown key \"colour\""},
      {"unknown slide key", manifest(R"({"picture": "red.png", "time": 1, "effect": 3})"), "unknown key \"effect\""},
      {"no canvas", R"({"slides": [{"picture": "red.png", "time": 1}]})", "missing \"canvas\""},
      {"zero width", R"({"canvas": {"width": 0, "height": 80}, "slides": [{"picture": "red.png", "time": 1}]})",
       "canvas.width"},
      {"bad colour", manifest(red, R"(, "background": "#12345")"), "bad colour"},
      {"colour not hex", manifest(red, R"(, "background": "#GG0000")"), "bad colour"},
      {"no slides", manifest(""), "at least one slide"},
      {"no time", manifest(R"({"picture": "red.png"})"), "slides[0].time"},
      {"time not whole", manifest(R"({"picture": "red.png", "time": 1.5})"), "integer"},
      {"time too large", manifest(R"({"picture": "red.png", "time": 2147483648})"), "32-bit"},
      {"unknown transition", manifest(R"({"picture": "red.png", "time": 1, "transition": "wipe"})"),
       "unknown transition \"wipe\""},
      {"code out of range", manifest(R"({"picture": "red.png", "time": 1, "transition": 11})"), "not 0 to 10"},
      {"bad offset", manifest(R"({"picture": "red.png", "time": 1, "offset": [1]})"), "offset"},
      {"missing picture", manifest(R"({"picture": "nope.png", "time": 1})"), "no such file"},
      {"picture is a directory", manifest(R"({"picture": "other", "time": 1})"), "not a regular file"},
      {"undecodable picture", manifest(R"({"picture": "broken.png", "time": 1})"), "cannot decode"},
      {"name with a directory", manifest(R"({"picture": "red.png", "name": "sub/red.png", "time": 1})"),
       "not a plain file name"},
      {"name of dots", manifest(R"({"picture": "red.png", "name": "..", "time": 1})"), "not a plain file name"},
      {"name with a colon", manifest(R"({"picture": "red.png", "name": "C:x", "time": 1})"), "not a plain file name"},
      {"two files, one name", manifest(red + R"(, {"picture": "other/red.png", "time": 1})"), "give this slide a \"name\""},
      {"names differing in case", manifest(red + R"(, {"picture": "odd.png", "name": "RED.PNG", "time": 1})"),
       "letter case"},
      {"music named like a picture", manifest(red, R"(, "music": {"file": "tune.mid", "name": "red.png"})"),
       "also the name of a picture"},
      {"missing music", manifest(red, R"(, "music": "none.mid")"), "no such file"},
      {"name too long for the block", manifest(R"({"picture": "red.png", "time": 1, "name": ")" + std::string(70000, 'n') + "\"}"),
       "65535"},
      {"name with a NUL", manifest(R"({"picture": "red.png", "name": "a\u0000b.png", "time": 1})"),
       "\"a\\x00b.png\" is not a plain file name"},
      {"picture path with a NUL", manifest(R"({"picture": "red.png\u0000x", "name": "x.png", "time": 1})"),
       "\"red.png\\x00x\" is not a file path"},
      {"name with a letter beyond ASCII and a control", manifest(R"({"picture": "red.png", "name": "caf\u00e9/\u0007.png", "time": 1})"),
       "\"caf\u00e9/\\x07.png\" is not a plain file name"},
      {"missing player", manifest(red), "does not exist", " --player " + Quote((dir_ / "no-player").string())},
      {"player not a program", manifest(red), "is not a program", " --player " + Quote((dir_ / "tune.mid").string())},
      {"player another program", manifest(red), "not a slidesaver player", " --player /bin/true"},
      {"player the tool itself", manifest(red), "not a slidesaver player", " --player " + Quote(SLIDESAVER_TOOL)},
  };
  // An output from earlier, to show that a refused pack neither replaces nor empties it.
  WriteFileBytes(Show(), std::string("an existing show"));
  // The manifest has to exist before the listing is taken, since the loop writes it and it would
  // otherwise count as a new file.
  WriteFileBytes(dir_ / "show.json", std::string("{}"));
  const std::vector<std::string> before = ListDirectory(dir_.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(dir_ / "show.json", c.manifest);
    // extra takes the place of the usual --player here and is not added to it, so no command gives
    // the option twice.
    const std::string player = c.extra.empty() ? " --player " + Quote((dir_ / "player").string()) : c.extra;
    const ToolRun run = RunTool("pack " + Quote((dir_ / "show.json").string()) + " --out " + Quote(Show().string()) + player);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(IsOneLine(run.err)) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileBytes(Show()), "an existing show");
    // The same listing as before also means that no temporary file was left behind.
    EXPECT_EQ(ListDirectory(dir_.Path()), before);
  }

  // Without an existing output nothing is created either.
  fs::remove(Show());
  const ToolRun run = Pack(manifest(R"({"picture": "broken.png", "time": 1})"));
  EXPECT_NE(run.exitCode, 0);
  EXPECT_FALSE(fs::exists(Show()));
}

// Writing the output over an input would destroy the user's file, so the refusal has to come
// before anything is written. It has to go by the file itself and not by the spelling of its path.
TEST_F(ToolTest, PackAndDemoRefuseAnOutputThatIsOneOfTheirInputs) {
  WriteFileBytes(dir_ / "show.json", std::string(R"({"canvas": {"width": 40, "height": 30}, "music": "tune.mid",
    "slides": [{"picture": "red.png", "time": 5}, {"picture": "other/red.png", "name": "b.png", "time": 5}]})"));
  // Both links have names the manifest does not mention: one is another name for red.png, the
  // other leads to other/red.png. Comparing path strings would miss them.
  fs::create_hard_link(dir_ / "red.png", dir_ / "hard-link.png");
  fs::create_symlink(dir_ / "other" / "red.png", dir_ / "symlink.png");
  const std::vector<std::string> inputs = {"show.json", "red.png", "other/red.png", "tune.mid", "player"};
  std::vector<std::string> contents;
  // Contents are kept next to the listing, because a file overwritten in place would leave the
  // listing as it was.
  for (const std::string& input : inputs) contents.push_back(ReadFileBytes(dir_ / input));
  const std::vector<std::string> before = ListDirectory(dir_.Path());
  // Run after each refusal, so a damaged input is reported under the output path that caused it.
  const auto unchanged = [&] {
    for (std::size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(ReadFileBytes(dir_ / inputs[i]), contents[i]) << inputs[i];
    EXPECT_EQ(ListDirectory(dir_.Path()), before);
  };

  for (const char* out : {"show.json", "red.png", "other/red.png", "tune.mid", "player", "hard-link.png", "symlink.png",
                          "other/../red.png"}) {
    SCOPED_TRACE(out);
    const ToolRun run = RunTool("pack " + Quote((dir_ / "show.json").string()) + " --out " + Quote((dir_ / out).string()) +
                                " --player " + Quote((dir_ / "player").string()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(IsOneLine(run.err)) << run.err;
    EXPECT_NE(run.err.find("is the same file as the input"), std::string::npos) << run.err;
    unchanged();
  }
  // demo reads no manifest, and the player it is given is the input to protect.
  const ToolRun demo = RunTool("demo --out " + Quote((dir_ / "player").string()) + " --player " + Quote((dir_ / "player").string()));
  EXPECT_EQ(demo.exitCode, 1);
  EXPECT_NE(demo.err.find("is the same file as the input"), std::string::npos) << demo.err;
  unchanged();
}

TEST_F(ToolTest, PackSaysWhichPlayerBuildItPackedOnto) {
  // A Windows executable's headers without the player in it.
  std::string otherWindowsProgram(0x40, '\0');
  // Replaces two bytes by two, so the DOS header keeps its length of 0x40.
  otherWindowsProgram.replace(0, 2, "MZ");
  // The field at 0x3C holds the offset of the PE signature, which is appended right behind this
  // header at 0x40.
  otherWindowsProgram[0x3C] = 0x40;
  // The explicit length keeps the two zero bytes of the signature; as a plain literal the string
  // would end at the first of them.
  otherWindowsProgram += std::string("PE\0\0", 4) + std::string(200, '\0');
  WriteFileBytes(dir_ / "other.exe", otherWindowsProgram);
  const std::string red = R"({"canvas": {"width": 40, "height": 30}, "slides": [{"picture": "red.png", "time": 5}]})";
  WriteFileBytes(dir_ / "show.json", red);
  const ToolRun other = RunTool("pack " + Quote((dir_ / "show.json").string()) + " --out " + Quote(Show().string()) +
                                " --player " + Quote((dir_ / "other.exe").string()));
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_NE(other.err.find("is a Windows program but not a slidesaver player"), std::string::npos) << other.err;
  EXPECT_FALSE(fs::exists(Show()));

#ifdef SLIDESAVER_WINDOWS_PLAYER
  const ToolRun windows = RunTool("pack " + Quote((dir_ / "show.json").string()) + " --out " + Quote(Show().string()) +
                                  " --player " + Quote(SLIDESAVER_WINDOWS_PLAYER));
  ASSERT_EQ(windows.exitCode, 0) << windows.err;
  // One slide is written in the singular, and without music that part of the sentence is left out.
  EXPECT_EQ(windows.out, "packed 1 slide onto the Windows player: " + Show().string() + "\n");
#else
  // The refusal above has been checked by now; only the part that needs a real Windows player is
  // skipped.
  GTEST_SKIP() << "no Windows player given to the build (SLIDESAVER_WINDOWS_PLAYER)";
#endif
}

TEST_F(ToolTest, CommandLineMistakes) {
  // This test does not create the manifest, nor the show the render rows name. Exit code 2
  // therefore also shows that the command line is checked before those files are opened, as a file
  // that cannot be read gives 1.
  const std::string manifest = Quote((dir_ / "show.json").string());
  struct Case {
    std::string args;
    std::string message;
  };
  // For a folder the suggested output is the folder's path with .scr added; for a picture it is a
  // file beside the picture, named after the folder that holds it. 4294967296 is one more than a
  // 32-bit tick can hold, and 640 lacks the height that --screen takes as in 50x40.
  const Case cases[] = {
      {"", "no command"},
      {"frobnicate", "unknown command \"frobnicate\" (try slidesaver-tool --help)"},
      // A folder or picture where the command goes: how to make a show of it.
      {Quote(dir_.Path().string()), "\"" + dir_.Path().string() + "\" is a folder, not a command. To make a show of its pictures, "
                              "run slidesaver-tool pack \"" + dir_.Path().string() + "\" --out \"" + dir_.Path().string() + ".scr\""},
      {Quote((dir_ / "red.png").string()), "is a file, not a command. To make a show of it, run slidesaver-tool pack \"" +
                                            (dir_ / "red.png").string() + "\" --out \"" +
                                            (dir_ / dir_.Path().filename()).string() + ".scr\""},
      {"pack", "missing MANIFEST"},
      {"pack " + manifest, "--out is required"},
      {"pack " + manifest + " --out", "needs a value"},
      {"pack " + manifest + " --out x.scr --colour red", "unknown option --colour"},
      {"pack " + manifest + " --out x.scr --canvas 9x9", "pack: --canvas is for pictures and folders"},
      {"pack " + manifest + " --out x.scr --recursive", "pack: --recursive is for pictures and folders"},
      {"pack " + manifest + " --out x.scr --fit fill", "--fit: expected contain, cover or none, got \"fill\""},
      {"info", "missing SHOW"},
      {"info a.scr b.scr", "unexpected argument"},
      {"render " + Quote(Show().string()) + " --out d --screen 640", "--screen"},
      {"render " + Quote(Show().string()) + " --out d --max-frames x", "--max-frames"},
      {"render " + Quote(Show().string()) + " --out d --start-tick 4294967296", "--start-tick"},
      {"render " + Quote(Show().string()) + " --out d --key-at 0", "--key-at"},
      {"demo", "--out is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.exitCode, 2);  // a mistake on the command line, not a failed pack
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(IsOneLine(run.err)) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // Help that was asked for is a success and goes to standard output, where the mistakes above
  // leave nothing.
  for (const char* command : {"--help", "pack --help", "info --help", "render --help", "demo --help"}) {
    const ToolRun run = RunTool(command);
    EXPECT_EQ(run.exitCode, 0) << command;
    EXPECT_EQ(run.out.rfind("usage: slidesaver-tool", 0), 0u) << command;
  }
}

// A tiny show for render: red cut, green cut, blue sliding in from the left back to red.
class RenderTest : public ToolTest {
 protected:
  // The base class has to run first: Pack needs its player and red.png. The blue picture is
  // smaller than the canvas and placed at 0, 0, so the background stays visible to its right and
  // below.
  void SetUp() override {
    ToolTest::SetUp();
    Png("green.png", 40, 30, MakePixel(0, 255, 0));
    Png("blue.png", 20, 10, MakePixel(0, 0, 255));
    const ToolRun pack = Pack(R"({"canvas": {"width": 40, "height": 30}, "background": "#808080", "slides": [
      {"picture": "red.png", "time": 3},
      {"picture": "green.png", "time": 2, "transition": "cut"},
      {"picture": "blue.png", "time": 1, "offset": [0, 0], "transition": "slide-from-left"}]})");
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
  }

  // Returns the run unchecked, so a caller can look at the exit code itself; options begin with a
  // space because they are appended as they are.
  ToolRun Render(const std::string& options = "") {
    return RunTool("render " + Quote(Show().string()) + " --out " + Quote(Frames().string()) + options);
  }
  fs::path Frames() const { return dir_ / "frames"; }

  // frames.tsv as (number, tick) pairs; checks each frame's file beside it.
  std::vector<std::pair<int, std::uint32_t>> Index() {
    std::vector<std::pair<int, std::uint32_t>> frames;
    std::istringstream lines(ReadFileBytes(Frames() / "frames.tsv"));
    std::string line;
    while (std::getline(lines, line)) {
      const std::size_t tab = line.find('\t');
      // Ticks use the whole unsigned 32-bit range, for instance 4294967293 in the wrap test, which
      // stoi would reject.
      frames.emplace_back(std::stoi(line.substr(0, tab)), static_cast<std::uint32_t>(std::stoul(line.substr(tab + 1))));
    }
    return frames;
  }

  // Both numbers are padded with zeros so that sorting by name gives the order of the frames; ten
  // digits hold the largest tick, 4294967295. Frame 1 at tick 6 is 000001-0000000006.png, 21
  // characters, which fits the buffer.
  static std::string FrameName(int number, std::uint32_t tick) {
    char name[32];
    std::snprintf(name, sizeof name, "%06d-%010u.png", number, tick);
    return name;
  }

  PictureRef Frame(int number, std::uint32_t tick) {
    return decode::DecodePictureFile((Frames() / FrameName(number, tick)).string());
  }
};

TEST_F(RenderTest, OneRoundOfFramesByTheHeadlessClock) {
  const ToolRun run = Render();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");

  // Slide 0 at tick 1 (after the first yield), waits 4, cut, one yield; slide
  // 1 at 6, waits 3, cut, yield; slide 2 at 10, waits 2, then the slide-in
  // frames 51 ticks apart; slide 0 again after the end-of-cycle yield, which
  // is when the default key comes.
  const std::uint64_t slideTicks = TransitionTicks(5, 40, 30);
  const std::uint64_t slideFrames = TransitionFrames(5, 40, 30);
  // With no frames in the slide-in, the loop below would expect none and the test would pass
  // without having checked the transition.
  ASSERT_GT(slideFrames, 0u);
  // A slide's wait is one tick longer than its time, and the yield after the cut adds another: 1 +
  // 4 + 1 = 6, then 6 + 3 + 1 = 10. The last wait ends at 10 + 2 = 12, where the slide-in starts.
  std::vector<std::pair<int, std::uint32_t>> expected = {{0, 1}, {1, 6}, {2, 10}};
  for (std::uint64_t k = 0; k < slideFrames; ++k) {
    // The frame number is the count of frames so far, so numbering runs on from the first three.
    // The ticks go 12, 63, 114 and so on.
    expected.emplace_back(static_cast<int>(expected.size()), static_cast<std::uint32_t>(12 + k * 51));
  }
  // The slide-in takes slideTicks from tick 12, and the end-of-cycle yield adds the final 1.
  expected.emplace_back(static_cast<int>(expected.size()), static_cast<std::uint32_t>(12 + slideTicks + 1));
  ASSERT_EQ(Index(), expected);

  // The directory may hold only the index and the expected frames, so a stray or missing picture
  // fails here even if the index is right.
  std::vector<std::string> files = {"frames.tsv"};
  for (const auto& [number, tick] : expected) files.push_back(FrameName(number, tick));
  std::sort(files.begin(), files.end());
  EXPECT_EQ(ListDirectory(Frames()), files);

  // Each frame is the canvas, 40 x 30, as an 8-bit RGB PNG.
  const std::string png = ReadFileBytes(Frames() / FrameName(0, 1));
  // The signature takes 8 bytes and the chunk length 4, so the chunk name is at 12. Width and
  // height fill 16 to 23, which puts the bit depth at 24 and the colour type at 25.
  ASSERT_GT(png.size(), 26u);
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(png[24], 8) << "bit depth";
  EXPECT_EQ(png[25], 2) << "colour type RGB";
  // An ASSERT_ in here leaves only the lambda; the test goes on with the next frame.
  const auto solid = [&](int number, std::uint32_t tick, Pixel color) {
    const PictureRef frame = Frame(number, tick);
    ASSERT_EQ(frame->Width, 40);
    ASSERT_EQ(frame->Height, 30);
    for (Pixel p : frame->Pixels) ASSERT_EQ(p, color) << "frame " << number;
  };
  solid(0, 1, MakePixel(255, 0, 0));
  solid(1, 6, MakePixel(0, 255, 0));  // the cut replaced the whole canvas
  // The small blue picture on the grey background.
  const PictureRef blue = Frame(2, 10);
  EXPECT_EQ(blue->At(0, 0), MakePixel(0, 0, 255));
  // The 20 x 10 picture covers x 0 to 19 and y 0 to 9, so this is its last pixel and the one to
  // the right of it is already background.
  EXPECT_EQ(blue->At(19, 9), MakePixel(0, 0, 255));
  EXPECT_EQ(blue->At(20, 9), MakePixel(128, 128, 128));
  EXPECT_EQ(blue->At(39, 29), MakePixel(128, 128, 128));
  // The cycle has come back to slide 0, so the whole canvas has to be red again with nothing left
  // of the blue slide.
  const auto& last = expected.back();
  solid(last.first, last.second, MakePixel(255, 0, 0));
}

TEST_F(RenderTest, StartTickKeyTimeAndFrameLimit) {
  struct Case {
    std::string options;
    std::vector<std::pair<int, std::uint32_t>> frames;
  };
  // Slide 1 appears at 6 and waits until 9, so a key at 7 falls inside that wait. In the wrapped
  // run 4294967292 + 6 passes 2^32 and gives tick 2. --key-at counts from the start there: slide 2
  // would be due at tick 6, before the clock itself reads 7, and yet it does not appear.
  const Case cases[] = {
      // The key in slide 1's display wait: the cycle ends with its cut, and no frame follows.
      {" --key-at 7", {{0, 1}, {1, 6}}},
      // Ticks are the clock's own: from a start near the wrap they wrap too.
      {" --start-tick 4294967292 --key-at 7", {{0, 4294967293u}, {1, 2}}},
      {" --max-frames 2", {{0, 1}, {1, 6}}},
      {" --max-frames 1 --screen 50x40", {{0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // Frames of the previous row would otherwise be counted in the listing below.
    fs::remove_all(Frames());
    const ToolRun run = Render(c.options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Index(), c.frames);
    // One more than the frames, for frames.tsv.
    EXPECT_EQ(ListDirectory(Frames()).size(), c.frames.size() + 1);
  }
}

// Three ways for render to fail: a show whose picture cannot be decoded, a good show under another
// extension, and a file without a data block. Each has to end with exit code 1.
TEST_F(RenderTest, ErrorBoxAndBadShowsFail) {
  ShowData broken;
  broken.PictureWidth = 40;
  broken.PictureHeight = 30;
  broken.SlideCount = 1;
  // Three bytes that are no picture. The show is written directly because pack would refuse such a
  // file.
  broken.Slides = {{"x.png", 10, 0, 0, 0, {'n', 'o', 't'}}};
  authoring::WriteShowFile(dir_ / "player", broken, dir_ / "broken.scr");
  ToolRun run = RunTool("render " + Quote((dir_ / "broken.scr").string()) + " --out " + Quote(Frames().string()));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(IsOneLine(run.err)) << run.err;
  // The player's error box has no window here, so its title and its text have to arrive together
  // on the one error line.
  EXPECT_NE(run.err.find("エラー"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("不明のエラーが発生しました。"), std::string::npos) << run.err;

  // The same bytes that render accepts as show.scr; only the extension differs, and the message
  // has to name the one expected.
  fs::copy_file(Show(), dir_ / "show.exe");
  run = RunTool("render " + Quote((dir_ / "show.exe").string()) + " --out " + Quote(Frames().string()));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(".scr"), std::string::npos) << run.err;

  // The last four bytes, "lock", are taken as the block length, a number far larger than this
  // 8-byte file.
  WriteFileBytes(dir_ / "empty.scr", std::string("no block"));
  run = RunTool("render " + Quote((dir_ / "empty.scr").string()) + " --out " + Quote(Frames().string()));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("no readable show data block"), std::string::npos) << run.err;
}

TEST_F(ToolTest, DemoShowReadsAndRendersWithoutAnErrorBox) {
  const ToolRun demo = RunTool("demo --out " + Quote(Show().string()) + " --player " + Quote((dir_ / "player").string()));
  ASSERT_EQ(demo.exitCode, 0) << demo.err;
  EXPECT_EQ(fs::status(Show()).permissions() & fs::perms::mask, fs::perms(0755));

  const json info = InfoJson(Show());
  EXPECT_EQ(info["PictureWidth"], 640);
  EXPECT_EQ(info["PictureHeight"], 480);
  // Stops on another count, because the loop below indexes eleven slides.
  ASSERT_EQ(info["SlideCount"], 11);
  for (int i = 0; i < 11; ++i) {
    // Slide i uses transition i, so the demo goes through the codes 0 to 10 once each.
    EXPECT_EQ(info["Slides"][i]["EffectNo"], i);
    EXPECT_GE(info["Slides"][i]["ShowTime"], 2000);
    EXPECT_LE(info["Slides"][i]["ShowTime"], 3000);
  }

  const ShowReadResult read = authoring::ReadShowFile(Show());
  ASSERT_TRUE(read.Ok());
  const ShowData show = testing::HeldShow(Show(), read.Show);
  ASSERT_GE(show.BgmFileData.Length(), 4u);
  EXPECT_EQ(std::string(show.BgmFileData.Held().begin(), show.BgmFileData.Held().begin() + 4), "MThd");
  std::set<std::string> formats;
  bool smaller = false, larger = false;
  for (const SlideInfo& slide : show.Slides) {
    // Takes the first four bytes, enough to tell the formats apart by their signatures; JPEG and
    // BMP need only two of them.
    const std::string head(slide.FileData.Held().begin(), slide.FileData.Held().begin() + 4);
    if (head == "\x89PNG") formats.insert("png");
    if (head.substr(0, 2) == "\xFF\xD8") formats.insert("jpeg");
    if (head.substr(0, 2) == "BM") formats.insert("bmp");
    if (head == "GIF8") formats.insert("gif");
    // A positive offset means a margin, so a picture smaller than the canvas; a negative one means
    // a picture reaching beyond its edge. The demo has to show both.
    smaller = smaller || slide.OffsetX > 0;
    larger = larger || slide.OffsetX < 0;
  }
  EXPECT_EQ(formats, (std::set<std::string>{"png", "jpeg", "bmp", "gif"}));
  EXPECT_TRUE(smaller);
  EXPECT_TRUE(larger);

  // Every picture is decoded before the first frame, so a few seconds of the
  // show tell whether it plays without an error box: the first slide, the
  // cut and the first transitions' frames, one at each make-visible.
  const ToolRun render =
      RunTool("render " + Quote(Show().string()) + " --out " + Quote((dir_ / "frames").string()) + " --max-frames 30");
  EXPECT_EQ(render.exitCode, 0) << render.err;
  EXPECT_EQ(render.err, "");
  EXPECT_EQ(ListDirectory(dir_ / "frames").size(), 31u) << "30 frames and their index";
  std::istringstream index(ReadFileBytes(dir_ / "frames" / "frames.tsv"));
  // last starts below zero so that the first frame passes whatever its tick is.
  long long number = 0, tick = 0, last = -1, frames = 0;
  while (index >> number >> tick) {
    // Numbers have to run from 0 without a gap; frames counts along and gives the total checked
    // after the loop.
    EXPECT_EQ(number, frames++);
    EXPECT_GT(tick, last) << "frame " << number;
    last = tick;
  }
  EXPECT_EQ(frames, 30);
  // Each slide is shown for at least 2000, so a later last frame means the limit of 30 reached
  // into what follows the first slide.
  EXPECT_GT(last, 2000) << "past the first slide's display time";
}

}  // namespace
}  // namespace slidesaver::tooltest
