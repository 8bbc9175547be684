#include "ShowInfo.h"

#include <cstdio>
#include <stdexcept>
#include <unordered_map>

#include "PicturePreparation.h"
#include "Sha256.h"
#include "ShowFile.h"
#include "TransitionNames.h"

namespace slidesaver::authoring {

using nlohmann::ordered_json;

std::string BytesToUtf8(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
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
      bytes += static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F));
    } else {
      throw std::invalid_argument("character above U+00FF in a stored name");
    }
  }
  return bytes;
}

namespace {

ordered_json FileFacts(const std::vector<std::uint8_t>& bytes) {
  ordered_json facts;
  facts["size"] = bytes.size();
  facts["sha256"] = Sha256Hex(bytes);
  return facts;
}

// "JPEG 1440x1080"; empty for bytes that are no picture (a placeholder).
std::string PictureColumn(const std::vector<std::uint8_t>& bytes) {
  const PictureDescription picture = DescribePicture(bytes);
  if (picture.format.empty()) return "";
  return picture.format + " " + std::to_string(picture.width) + "x" + std::to_string(picture.height);
}

// A picture's format and pixel size beside its file facts, when it is one.
void AddPictureFacts(ordered_json& facts, const std::vector<std::uint8_t>& bytes) {
  const PictureDescription picture = DescribePicture(bytes);
  if (picture.format.empty()) return;
  facts["format"] = picture.format;
  facts["width"] = picture.width;
  facts["height"] = picture.height;
}

std::string Pad(std::string text, std::size_t width, bool right = false) {
  if (text.size() >= width) return text;
  return right ? std::string(width - text.size(), ' ') + text : text + std::string(width - text.size(), ' ');
}

}  // namespace

ordered_json ShowInfoJson(const ShowData& show) {
  ordered_json info;
  info["PictureWidth"] = show.PictureWidth;
  info["PictureHeight"] = show.PictureHeight;
  info["BackColor"] = show.BackColor;
  info["SlideCount"] = show.SlideCount;
  info["BgmFileName"] = BytesToUtf8(show.BgmFileName);
  info["BgmFileData"] = FileFacts(show.BgmFileData);
  ordered_json slides = ordered_json::array();
  for (const SlideInfo& slide : show.Slides) {
    ordered_json record;
    record["FileName"] = BytesToUtf8(slide.FileName);
    record["ShowTime"] = slide.ShowTime;
    record["OffsetX"] = slide.OffsetX;
    record["OffsetY"] = slide.OffsetY;
    record["EffectNo"] = slide.EffectNo;
    record["FileData"] = FileFacts(slide.FileData);
    AddPictureFacts(record["FileData"], slide.FileData);
    slides.push_back(std::move(record));
  }
  info["Slides"] = std::move(slides);
  return info;
}

std::string ShowInfoTable(const ShowData& show) {
  char colour[16];
  const auto c = static_cast<std::uint32_t>(show.BackColor);
  std::snprintf(colour, sizeof colour, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  std::string out;
  out += "canvas      " + std::to_string(show.PictureWidth) + " x " + std::to_string(show.PictureHeight) + "\n";
  out += "background  " + std::string(colour) + " (BackColor " + std::to_string(show.BackColor) + ")\n";
  out += "slides      " + std::to_string(show.SlideCount) + " (" + std::to_string(show.Slides.size()) +
         " records stored)\n";
  if (show.BgmFileName.empty()) {
    out += "music       none\n";
  } else {
    out += "music       " + PrintableName(show.BgmFileName) + ", " + std::to_string(show.BgmFileData.size()) +
           " bytes\n";
  }
  out += "\n";
  out += Pad("#", 5, true) + "  " + Pad("name", 16) + " " + Pad("time", 8, true) + " " + Pad("offset", 13, true) +
         "  " + Pad("transition", 22) + " " + Pad("bytes", 10, true) + "  " + Pad("picture", 16) + " notes\n";
  std::unordered_map<std::string, std::size_t> firstWithName;
  for (std::size_t i = 0; i < show.Slides.size(); ++i) {
    const SlideInfo& slide = show.Slides[i];
    std::string notes;
    const auto [first, isNew] = firstWithName.emplace(slide.FileName, i);
    if (!isNew) notes = "repeats " + std::to_string(first->second);
    if (slide.FileData.size() == 1 && slide.FileData[0] == 0) notes += notes.empty() ? "placeholder" : ", placeholder";
    if (static_cast<std::int64_t>(i) >= show.SlideCount) notes += notes.empty() ? "beyond SlideCount" : ", beyond SlideCount";
    out += Pad(std::to_string(i), 5, true) + "  " + Pad(PrintableName(slide.FileName), 16) + " " +
           Pad(std::to_string(slide.ShowTime), 8, true) + " " +
           Pad(std::to_string(slide.OffsetX) + ", " + std::to_string(slide.OffsetY), 13, true) + "  " +
           Pad(std::to_string(slide.EffectNo) + " " + TransitionNameOf(slide.EffectNo), 22) + " " +
           Pad(std::to_string(slide.FileData.size()), 10, true) + "  " + Pad(PictureColumn(slide.FileData), 16) + " " +
           notes + "\n";
  }
  return out;
}

}  // namespace slidesaver::authoring
