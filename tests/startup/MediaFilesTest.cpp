/*
 * Checks how a show's music and pictures are written to a temporary directory, how the pictures
 * are removed again, and how the space they need is counted in advance. Most tests build a
 * ShowData in memory, pass it to ExtractMedia and then RemovePictures, and compare the directory
 * listing and file bytes after each step. Both calls take the same show and directory, because
 * removal works from the names in the slide records rather than from a list kept by extraction.
 * Two platform subclasses forward to the headless one while recording removals and read sizes.
 */
#include "startup/MediaFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "show/ShowDataFile.h"
#include "support/MemoryFile.h"
#include "support/TestShows.h"

namespace slidesaver {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::ListDirectory;
using testing::ReadFileBytes;

struct MediaDir : ::testing::Test {
  MediaDir() {
    // The trailing slash matters: the tests form paths as temp + name. The directory sits one
    // level below OwnTempDir(), so a name such as "../x" would land in a place the tests can
    // inspect.
    temp = platform.OwnTempDir() + "temp/";
    fs::create_directory(temp);
  }
  void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  HeadlessPlatform platform;
  std::string temp;
};

// Sets SlideCount to the number of records, so a test that needs the two to disagree has to change
// it afterwards.
ShowData ShowWithSlides(std::vector<std::pair<std::string, std::string>> slides) {
  ShowData show;
  for (auto& [name, data] : slides) show.Slides.push_back({name, 1, 0, 0, 0, Bytes(data)});
  show.SlideCount = static_cast<std::int32_t>(show.Slides.size());
  return show;
}

TEST_F(MediaDir, RepeatedNamesAreWrittenOnceAndCaseTellsNamesApart) {
  // Five records but three distinct names. The first record of a name decides the file's bytes, so
  // "a" must hold "first a" and the later records for "a" and "A" must not overwrite anything.
  ShowData show = ShowWithSlides({{"a", "first a"}, {"A", "capital"}, {"a", "\0"}, {"b", "bee"}, {"A", "\0"}});
  show.BgmFileName = "bgm.midi";
  show.BgmFileData = Bytes("MThd tune");
  ExtractMedia(platform, show, temp);
  EXPECT_EQ(ListDirectory(temp), (std::vector<std::string>{"A", "a", "b", "bgm.midi"}));
  EXPECT_EQ(ReadFileBytes(temp + "a"), "first a");
  EXPECT_EQ(ReadFileBytes(temp + "A"), "capital");
  EXPECT_EQ(ReadFileBytes(temp + "bgm.midi"), "MThd tune");
  struct stat st {};
  ASSERT_EQ(::stat((temp + "a").c_str(), &st), 0);
  // The mask keeps the permission bits: the owner may read and write, and group and others get
  // nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Removal covers the pictures only, so the music file outlives it.
  RemovePictures(platform, show, temp);
  EXPECT_EQ(ListDirectory(temp), std::vector<std::string>{"bgm.midi"});
}

TEST(MediaBytes, CountsWhatExtractionWritesWithABlockEach) {
  // Written: bgm (5), a (3), A (7), b (1000); not: the repeated a, the bad names, what lies beyond the records.
  ShowData show = ShowWithSlides({{"a", "aaa"}, {"A", "AAAAAAA"}, {"a", "ignored"}, {"..", "dots"}, {"x/y", "path"},
                                  {"b", std::string(1000, 'b')}});
  // Six records but a count of nine: the sum has to stop at the records that exist.
  show.SlideCount += 3;
  show.BgmFileName = "bgm.midi";
  show.BgmFileData = Bytes("tunes");
  // Each written file costs its bytes plus one full 4096 block, without rounding: 1015 bytes and
  // four blocks give 17399.
  EXPECT_EQ(MediaBytes(show), 5u + 3 + 7 + 1000 + 4 * 4096);
  // The explicit length keeps the leading NUL in the name. Such a name is not written, so the
  // music's 5 bytes and its block both drop out of the sum, leaving 1010 + 12288 = 13298.
  show.BgmFileName = std::string("\0x", 2);
  EXPECT_EQ(MediaBytes(show), 3u + 7 + 1000 + 3 * 4096);
  EXPECT_EQ(MediaBytes(ShowData{}), 0u);
}

// The old files are longer than the new ones, so overwriting without truncating would leave their
// tails behind the new bytes.
TEST_F(MediaDir, FilesLeftByAnEarlierRunAreReplacedExactly) {
  WriteText(temp + "p", "a much longer picture left from before");
  WriteText(temp + "m.mid", "an old and long tune file");
  ShowData show = ShowWithSlides({{"p", "new"}});
  show.BgmFileName = "m.mid";
  show.BgmFileData = Bytes("MThd");
  ExtractMedia(platform, show, temp);
  EXPECT_EQ(ReadFileBytes(temp + "p"), "new");
  EXPECT_EQ(ReadFileBytes(temp + "m.mid"), "MThd");
}

TEST_F(MediaDir, ALinkPlantedUnderANameIsRemovedNeverFollowed) {
  const std::string target = platform.OwnTempDir() + "victim";
  WriteText(target, "precious");
  fs::create_symlink(target, temp + "slide");
  // The target does not exist. Opening this link for writing with creation allowed would create
  // "nowhere" outside the directory, which the last check rules out.
  fs::create_symlink(platform.OwnTempDir() + "nowhere", temp + "dangling");
  ExtractMedia(platform, ShowWithSlides({{"slide", "picture"}, {"dangling", "other"}}), temp);
  EXPECT_EQ(ReadFileBytes(target), "precious");
  EXPECT_FALSE(fs::is_symlink(temp + "slide"));
  EXPECT_EQ(ReadFileBytes(temp + "slide"), "picture");
  EXPECT_EQ(ReadFileBytes(temp + "dangling"), "other");
  EXPECT_FALSE(fs::exists(platform.OwnTempDir() + "nowhere"));
}

TEST_F(MediaDir, NamesThatAreNotPlainFileNamesAreNeverTouched) {
  // Files where a traversal name would land, which must survive both steps.
  fs::create_directory(temp + "a");
  WriteText(temp + "a/b", "inside a");
  WriteText(platform.OwnTempDir() + "x", "outside");
  // The list mixes POSIX and Windows separators, drive prefixes, names made only of dots,
  // wildcards and an embedded NUL. The NUL entry needs its length of 3, or it would shrink to "x",
  // an acceptable name.
  const std::vector<std::string> names = {"..\\x", "C:\\x", "../x", "a/b", "..", ".", "...", "", "*", "a?", "c:x",
                                          std::string("x\0y", 3), "/x"};
  std::vector<std::pair<std::string, std::string>> slides;
  for (const std::string& name : names) slides.push_back({name, "evil"});
  ShowData show = ShowWithSlides(slides);
  show.BgmFileName = "../x";
  show.BgmFileData = Bytes("evil");
  ExtractMedia(platform, show, temp);
  RemovePictures(platform, show, temp);
  EXPECT_EQ(ListDirectory(temp), std::vector<std::string>{"a"});
  EXPECT_EQ(ReadFileBytes(temp + "a/b"), "inside a");
  EXPECT_EQ(ReadFileBytes(platform.OwnTempDir() + "x"), "outside");
  for (const std::string& name : names) EXPECT_FALSE(IsPlainFileName(name)) << name;
  // Dots are refused only when they make up the whole name: a leading dot or a pair in the middle
  // is fine, as are spaces and non-ASCII characters.
  for (const char* name : {"0", "bgm.midi", ".hidden", "a..b", "日本語.jpg", "with space"}) {
    EXPECT_TRUE(IsPlainFileName(name)) << name;
  }
}

TEST_F(MediaDir, MusicNeedsANameAndAFailedFileDoesNotStopTheOthers) {
  // A music name that is empty or starts with NUL yields no music file, while the picture is still
  // written. Removing the picture at the end of each pass gives the next name an empty directory.
  for (const std::string& musicName : {std::string(), std::string("\0tune", 5)}) {
    ShowData show = ShowWithSlides({{"p", "picture"}});
    show.BgmFileName = musicName;
    show.BgmFileData = Bytes("MThd");
    ExtractMedia(platform, show, temp);
    EXPECT_EQ(ListDirectory(temp), std::vector<std::string>{"p"});
    RemovePictures(platform, show, temp);
  }
  // A directory in the way of one name: that file is missing, the rest are written.
  fs::create_directory(temp + "blocked");
  ShowData show = ShowWithSlides({{"blocked", "x"}, {"q", "picture"}});
  show.BgmFileName = "blocked";
  ExtractMedia(platform, show, temp);
  EXPECT_TRUE(fs::is_directory(temp + "blocked"));
  EXPECT_EQ(ReadFileBytes(temp + "q"), "picture");
  // The blocking directory is empty, so a removal call that also deletes empty directories would
  // take it away. It has to survive, because extraction did not create it.
  RemovePictures(platform, show, temp);
  EXPECT_EQ(ListDirectory(temp), std::vector<std::string>{"blocked"});
}

// The music is written first, then the pictures in slide order, so a slide
// that shares the music's name replaces the music's file with its picture.
TEST_F(MediaDir, ASlideSharingTheMusicsNameIsWrittenAfterTheMusic) {
  for (const std::string& name : {std::string("x"), std::string("bgm.midi")}) {
    SCOPED_TRACE(name);
    ShowData show = ShowWithSlides({{"p", "first picture"}, {name, "the shared picture"}, {"q", "last picture"}});
    show.BgmFileName = name;
    // Longer than the shared picture, so any of the tune left behind after the picture is written
    // would show up in the comparison.
    show.BgmFileData = Bytes("MThd the longer tune's bytes");
    ExtractMedia(platform, show, temp);
    EXPECT_EQ(ReadFileBytes(temp + name), "the shared picture");
    // The pictures' removal takes the shared file with it.
    RemovePictures(platform, show, temp);
    EXPECT_TRUE(ListDirectory(temp).empty());
  }
}

TEST_F(MediaDir, ASlideCountBeyondTheRecordsWritesWhatIsStored) {
  ShowData show = ShowWithSlides({{"p", "picture"}});
  // One record with a count of three: both extraction and removal must stop at the end of the
  // stored records instead of indexing by the count alone.
  show.SlideCount = 3;
  ExtractMedia(platform, show, temp);
  EXPECT_EQ(ListDirectory(temp), std::vector<std::string>{"p"});
  RemovePictures(platform, show, temp);
  EXPECT_TRUE(ListDirectory(temp).empty());
  // Records beyond SlideCount are never written.
  show.SlideCount = 0;
  ExtractMedia(platform, show, temp);
  EXPECT_TRUE(ListDirectory(temp).empty());
}

// A large show's stop waits for its pictures' removal, so removal asks the
// file system once per distinct picture: no existence test first, nothing
// for a repeated name.
struct RemovalWatchingPlatform : HeadlessPlatform {
  bool FileExists(const std::string& path) override {
    ++existenceTests;
    return HeadlessPlatform::FileExists(path);
  }
  bool RemoveFile(const std::string& path) override {
    // Keeps the part after the last slash. The name is noted before the call is forwarded, so a
    // request for a file that is already gone is recorded too.
    removed.push_back(path.substr(path.rfind('/') + 1));
    return HeadlessPlatform::RemoveFile(path);
  }
  int existenceTests = 0;
  std::vector<std::string> removed;
};

TEST(RemovePictures, RemovesEachDistinctPictureWithOneRequest) {
  const struct {
    // Passed to RemovePictures as its limit, which counts slide records and not distinct names.
    // With 3, the records a, A, a are covered and "b" stays; counting distinct names would have
    // removed "b" as well.
    std::int64_t slides;
    std::vector<std::string> removed;
    std::vector<std::string> left;
  } cases[] = {
      {INT64_MAX, {"a", "A", "b", "gone"}, {"bgm.midi"}},
      {3, {"a", "A"}, {"b", "bgm.midi"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slides);
    RemovalWatchingPlatform platform;
    const std::string temp = platform.OwnTempDir() + "temp/";
    fs::create_directory(temp);
    ShowData show = ShowWithSlides({{"a", "1"}, {"A", "2"}, {"a", "3"}, {"b", "4"}, {"..", "5"}, {"gone", "6"},
                                    {"b", "7"}, {"A", "8"}});
    show.BgmFileName = "bgm.midi";
    show.BgmFileData = Bytes("MThd");
    ExtractMedia(platform, show, temp);
    fs::remove(temp + "gone");  // removed by someone else meanwhile
    // Extraction ran through the same platform object, so its calls are cleared to leave only
    // those made by removal.
    platform.existenceTests = 0;
    platform.removed.clear();
    RemovePictures(platform, show, temp, c.slides);
    EXPECT_EQ(platform.removed, c.removed);
    EXPECT_EQ(platform.existenceTests, 0);
    EXPECT_EQ(ListDirectory(temp), c.left);
  }
}

// Records the largest single read from the files it opens.
class ReadWatchingPlatform : public HeadlessPlatform {
 public:
  std::unique_ptr<ReadableFile> OpenForReading(const std::string& path) override {
    std::unique_ptr<ReadableFile> file = HeadlessPlatform::OpenForReading(path);
    // A failed open is passed on as null, so callers see the same result as without the wrapper.
    if (!file) return file;
    return std::make_unique<Watched>(std::move(file), largestRead);
  }
  std::size_t largestRead = 0;

 private:
  // Owns the real file but only refers to the platform's counter, so the platform must outlive the
  // files it opens. The maximum is shared by all files opened through one platform.
  struct Watched : ReadableFile {
    Watched(std::unique_ptr<ReadableFile> file, std::size_t& largest) : file(std::move(file)), largest(largest) {}
    std::uint64_t Size() const override { return file->Size(); }
    bool ReadAt(std::uint64_t offset, void* destination, std::size_t n) override {
      largest = std::max(largest, n);
      return file->ReadAt(offset, destination, n);
    }
    std::unique_ptr<ReadableFile> file;
    std::size_t& largest;
  };
};

TEST(MediaFromProgramFile, BytesAreCopiedFromTheProgramFileAChunkAtATime) {
  ReadWatchingPlatform platform;
  const std::string temp = platform.OwnTempDir() + "temp/";
  const std::string program = platform.OwnTempDir() + "show.scr";
  fs::create_directory(temp);
  // Two full chunks and a remainder, so copying it takes at least three reads of at most
  // kFileChunk and includes a short last one.
  std::vector<std::uint8_t> big(2 * kFileChunk + 123);
  // i * 7 alone repeats every 256 bytes. Adding i / 4096 shifts each block: byte 0 is 0 while byte
  // 4096 is 1, so swapped neighbouring blocks would be noticed.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
  ShowData made = ShowWithSlides({{"small", "tiny picture"}, {"small", "\0"}});
  // Goes between the two "small" records, which makes "big" index 1, the slide checked after
  // reading. The count was set for two records and has to be raised by hand.
  made.Slides.insert(made.Slides.begin() + 1, SlideInfo{"big", 1, 0, 0, 0, big});
  made.SlideCount = 3;
  made.BgmFileName = "bgm.midi";
  made.BgmFileData = Bytes("MThd tune");
  testing::WriteShowFile(program, made);

  const ShowData show = ReadShowDataFile(platform, program).Show;
  // The slide refers to bytes still in the program file, which is why ExtractMedia is also given
  // the program's path here.
  ASSERT_TRUE(show.Slides[1].FileData.InProgramFile());
  EXPECT_LE(platform.largestRead, 64u * 1024) << "the reader reads no picture";
  ExtractMedia(platform, show, temp, program);
  EXPECT_EQ(ListDirectory(temp), (std::vector<std::string>{"bgm.midi", "big", "small"}));
  EXPECT_EQ(ReadFileBytes(temp + "big"), std::string(big.begin(), big.end()));
  EXPECT_EQ(ReadFileBytes(temp + "small"), "tiny picture");
  EXPECT_EQ(ReadFileBytes(temp + "bgm.midi"), "MThd tune");
  EXPECT_LE(platform.largestRead, kFileChunk);
  // Clears the pictures of the first round, so that a "big" in the second listing could only come
  // from the second extraction.
  RemovePictures(platform, show, temp);

  // A program file cut short after it was read: the picture it no longer
  // holds is missing, not left half written, and the others are written.
  fs::resize_file(program, fs::file_size(program) - big.size() / 2);
  // The cut takes kFileChunk + 61 bytes, so part of "big" can still be read. A copy that fails
  // midway must therefore delete what it has already written.
  ExtractMedia(platform, show, temp, program);
  EXPECT_EQ(ListDirectory(temp), (std::vector<std::string>{"bgm.midi", "small"}));
}

}  // namespace
}  // namespace slidesaver
