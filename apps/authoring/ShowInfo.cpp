/*
 * Describes a show's block twice over, as ordered JSON for scripts and as an aligned table for
 * people, each taking the header first and then the slide records in stored order. Names and
 * numbers come from the ShowData, while file bytes that are not held in memory are fetched by
 * offset from the ReadableFile passed along, which must be the file those offsets refer to. The
 * JSON hashes all file bytes in chunks; the table computes no digest and reads only picture
 * headers and one-byte files.
 */
#include "ShowInfo.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <optional>
#include <unordered_map>

#include "platform/PictureFormat.h"

#include "Sha256.h"
#include "ShowFile.h"
#include "TransitionNames.h"

namespace slidesaver::authoring {

using nlohmann::ordered_json;

// A byte from 0x80 up becomes two: 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29). The result
// is valid UTF-8 whatever the bytes were, which the JSON library needs when it writes the text
// out.
std::string BytesToUtf8(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    // Plain char may be signed; 0xE9 would then be negative and pass the test for ASCII.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

std::string Utf8ToBytes(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      bytes += text[i];
    } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < text.size()) {
      // Leads 0xC2 and 0xC3 cover exactly U+0080 to U+00FF. Their low two bits become the top two
      // of the byte, so 0xC3 0xA9 gives 0xC0 | 0x29 = 0xE9; ++i consumes the second byte.
      bytes += static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F));
    } else {
      throw std::invalid_argument("character above U+00FF in a stored name");
    }
  }
  return bytes;
}

namespace {

// Feeds the stored bytes to use a chunk at a time: held ones at once, those
// in the show file as they are read.
template <typename Use>
void StreamBytes(ReadableFile& file, const StoredBytes& bytes, Use use) {
  // Held bytes arrive in a single call, even when there are none; an empty range in the show file
  // makes no call at all.
  if (!bytes.InProgramFile()) {
    use(std::span<const std::uint8_t>(bytes.Held()));
    return;
  }
  // One buffer serves all rounds, so use must finish with its span before it returns. It is no
  // larger than the data, and a zero length skips the loop.
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(bytes.Length(), kFileChunk)));
  for (std::uint64_t done = 0; done < bytes.Length();) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.Length() - done, chunk.size()));
    if (!file.ReadAt(bytes.Offset() + done, chunk.data(), n)) throw std::runtime_error("cannot read the show file");
    use(std::span<const std::uint8_t>(chunk.data(), n));
    done += n;
  }
}

ordered_json FileFacts(ReadableFile& file, const StoredBytes& bytes) {
  Sha256 sha;
  StreamBytes(file, bytes, [&](std::span<const std::uint8_t> chunk) { sha.Update(chunk); });
  ordered_json facts;
  facts["size"] = bytes.Length();
  facts["sha256"] = DigestHex(sha.Final());
  return facts;
}

// The stored bytes as a file of their own, for the picture header reader.
class StoredBytesFile : public ReadableFile {
 public:
  StoredBytesFile(ReadableFile& show, const StoredBytes& bytes) : show_(show), bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.Length(); }
  bool ReadAt(std::uint64_t offset, void* destination, std::size_t n) override {
    // Subtracting after the first test avoids the overflow that offset + n could have. With 100
    // bytes, a read of 20 at 90 fails (20 > 10) instead of running on into whatever follows in the
    // show file.
    if (offset > bytes_.Length() || n > bytes_.Length() - offset) return false;
    if (bytes_.InProgramFile()) return show_.ReadAt(bytes_.Offset() + offset, destination, n);
    std::copy_n(bytes_.Held().data() + offset, n, static_cast<std::uint8_t*>(destination));
    return true;
  }

 private:
  // Both are only referred to, so the show file and the StoredBytes must outlive this object.
  ReadableFile& show_;
  const StoredBytes& bytes_;
};

// "JPEG", "PNG", "GIF" or "BMP" and the size its header declares, as the
// players read them; nothing for bytes that are no such picture (a placeholder).
struct PictureFacts {
  std::string format;
  std::int64_t width = 0;
  std::int64_t height = 0;
};
std::optional<PictureFacts> DescribePicture(ReadableFile& file, const StoredBytes& bytes) {
  StoredBytesFile picture(file, bytes);
  const PictureHeader header = ReadPictureHeader(picture);
  if (!header.Size) return std::nullopt;
  // Each case sets the name or returns. A new format needs a case here too, or a null pointer
  // would reach the std::string below.
  const char* name = nullptr;
  switch (header.Format) {
    case PictureFormat::Png: name = "PNG"; break;
    case PictureFormat::Jpeg: name = "JPEG"; break;
    case PictureFormat::Gif: name = "GIF"; break;
    case PictureFormat::Bmp: name = "BMP"; break;
    case PictureFormat::Unknown: return std::nullopt;
  }
  return PictureFacts{name, header.Size->Width, header.Size->Height};
}

// "JPEG 1440x1080"; empty for bytes that are no picture.
std::string PictureColumn(ReadableFile& file, const StoredBytes& bytes) {
  const std::optional<PictureFacts> picture = DescribePicture(file, bytes);
  if (!picture) return "";
  return picture->format + " " + std::to_string(picture->width) + "x" + std::to_string(picture->height);
}

// A picture's format and pixel size beside its file facts, when it is one.
void AddPictureFacts(ordered_json& facts, ReadableFile& file, const StoredBytes& bytes) {
  const std::optional<PictureFacts> picture = DescribePicture(file, bytes);
  if (!picture) return;
  facts["format"] = picture->format;
  facts["width"] = picture->width;
  facts["height"] = picture->height;
}

// A placeholder is exactly one zero byte. Testing the length first spares reading real pictures
// and guarantees that chunk[0] exists.
bool IsPlaceholder(ReadableFile& file, const StoredBytes& bytes) {
  if (bytes.Length() != 1) return false;
  bool zero = false;
  StreamBytes(file, bytes, [&](std::span<const std::uint8_t> chunk) { zero = chunk[0] == 0; });
  return zero;
}

// Text at or over the width is returned whole, so a long name pushes its row to the right and is
// not cut. Width counts bytes, which suits the ASCII that PrintableName gives.
std::string Pad(std::string text, std::size_t width, bool right = false) {
  if (text.size() >= width) return text;
  return right ? std::string(width - text.size(), ' ') + text : text + std::string(width - text.size(), ' ');
}

}  // namespace

ordered_json ShowInfoJson(const ShowData& show, ReadableFile& file) {
  ordered_json info;
  info["PictureWidth"] = show.PictureWidth;
  info["PictureHeight"] = show.PictureHeight;
  info["BackColor"] = show.BackColor;
  info["SlideCount"] = show.SlideCount;
  info["BgmFileName"] = BytesToUtf8(show.BgmFileName);
  info["BgmFileData"] = FileFacts(file, show.BgmFileData);
  // An explicit array, so that a show without slides prints [] and not null.
  ordered_json slides = ordered_json::array();
  for (const SlideInfo& slide : show.Slides) {
    ordered_json record;
    record["FileName"] = BytesToUtf8(slide.FileName);
    record["ShowTime"] = slide.ShowTime;
    record["OffsetX"] = slide.OffsetX;
    record["OffsetY"] = slide.OffsetY;
    record["EffectNo"] = slide.EffectNo;
    record["FileData"] = FileFacts(file, slide.FileData);
    // Adds to the object stored just above; for bytes that are no picture, format, width and
    // height are simply absent.
    AddPictureFacts(record["FileData"], file, slide.FileData);
    slides.push_back(std::move(record));
  }
  info["Slides"] = std::move(slides);
  return info;
}

std::string ShowInfoTable(const ShowData& show, ReadableFile& file) {
  char colour[16];
  const auto c = static_cast<std::uint32_t>(show.BackColor);
  // Red is the lowest byte: 0xFF8040 prints as #4080FF. The masks drop the top byte and keep the
  // text at seven characters.
  std::snprintf(colour, sizeof colour, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  std::string out;
  out += "canvas      " + std::to_string(show.PictureWidth) + " x " + std::to_string(show.PictureHeight) + "\n";
  out += "background  " + std::string(colour) + " (BackColor " + std::to_string(show.BackColor) + ")\n";
  out += "slides      " + std::to_string(show.SlideCount) + " (" + std::to_string(show.Slides.size()) +
         " records stored)\n";
  // The name alone decides: music data stored under an empty name still shows as none.
  if (show.BgmFileName.empty()) {
    out += "music       none\n";
  } else {
    out += "music       " + PrintableName(show.BgmFileName) + ", " + std::to_string(show.BgmFileData.Length()) +
           " bytes\n";
  }
  out += "\n";
  out += Pad("#", 5, true) + "  " + Pad("name", 16) + " " + Pad("time", 8, true) + " " + Pad("offset", 13, true) +
         "  " + Pad("transition", 22) + " " + Pad("bytes", 10, true) + "  " + Pad("picture", 16) + " notes\n";
  std::unordered_map<std::string, std::size_t> firstWithName;
  for (std::size_t i = 0; i < show.Slides.size(); ++i) {
    const SlideInfo& slide = show.Slides[i];
    std::string notes;
    // emplace keeps an existing entry, so a name at 0, 3 and 7 is marked "repeats 0" both times.
    // Raw bytes are compared, not the printable form.
    const auto [first, isNew] = firstWithName.emplace(slide.FileName, i);
    if (!isNew) notes = "repeats " + std::to_string(first->second);
    if (IsPlaceholder(file, slide.FileData)) notes += notes.empty() ? "placeholder" : ", placeholder";
    // With a SlideCount of 3 and five records, rows 3 and 4 get this mark.
    if (static_cast<std::int64_t>(i) >= show.SlideCount) notes += notes.empty() ? "beyond SlideCount" : ", beyond SlideCount";
    // The widths here must match those of the heading line above the loop.
    out += Pad(std::to_string(i), 5, true) + "  " + Pad(PrintableName(slide.FileName), 16) + " " +
           Pad(std::to_string(slide.ShowTime), 8, true) + " " +
           Pad(std::to_string(slide.OffsetX) + ", " + std::to_string(slide.OffsetY), 13, true) + "  " +
           Pad(std::to_string(slide.EffectNo) + " " + TransitionNameOf(slide.EffectNo), 22) + " " +
           Pad(std::to_string(slide.FileData.Length()), 10, true) + "  " + Pad(PictureColumn(file, slide.FileData), 16) + " " +
           notes + "\n";
  }
  return out;
}

}  // namespace slidesaver::authoring
