// PicturePreparation through the Windows Imaging Component: any format
// Windows has a codec for, the EXIF orientation from the metadata query
// reader, an embedded colour profile converted to sRGB (IWICColorTransform),
// IWICBitmapScaler in its high-quality cubic mode (Fant where the system has
// no such mode), IWICBitmapFlipRotator and IWICBitmapClipper, then the JPEG
// or (with transparency) PNG encoder.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "AuthoringHost.h"
#include "PictureFitting.h"
#include "PicturePreparation.h"
#include "ShowFile.h"
#include "platform/PictureFormat.h"
#include "platform/ShowFailure.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/win32/Win32Convert.h"
#include "platform/win32/Win32PictureDecoder.h"
#include "win32/WicSupport.h"

namespace slidesaver::authoring {

namespace fs = std::filesystem;
using wic::ComRef;

namespace {

// WICBitmapInterpolationModeHighQualityCubic, which mingw-w64's header does not name yet.
constexpr auto kHighQualityCubic = static_cast<WICBitmapInterpolationMode>(4);

// Puts the file's name before the reason, so that a message from a batch shows which picture it is
// about.
[[noreturn]] void Fail(const fs::path& file, const std::string& what) {
  throw AuthoringError(Utf8FromPath(file) + ": " + what);
}

// Borrows the wording of wic::Check and throws it again as an AuthoringError that names the file,
// the type callers of this code are promised.
void Check(const fs::path& file, HRESULT result) {
  if (FAILED(result)) {
    try {
      wic::Check(result, "cannot read this picture (WIC)");
    } catch (const std::runtime_error& e) {
      Fail(file, e.what());
    }
  }
}

std::vector<std::uint8_t> ReadAll(const fs::path& file) {
  std::optional<std::vector<std::uint8_t>> bytes = ReadWholeFile(file);
  if (!bytes) Fail(file, "cannot read the file");
  return std::move(*bytes);
}

// The players' own reading of a file: one of their four formats, the size it
// declares within their limits.
bool PlayersShowAsStored(const fs::path& file, std::int64_t width, std::int64_t height) {
  // Built once, on the first call, and shared by all later ones.
  static HeadlessPlatform files;  // only its file service is used
  const std::string corePath = win32::AnsiPathFromSystem(fs::absolute(file).wstring());
  // A path with no ANSI form cannot be put to the players' reader. Answering false only means that
  // the picture is encoded anew instead of kept.
  if (corePath.empty()) return false;
  const std::optional<PictureSize> declared = DeclaredPictureSize(files, corePath);
  // The size must match the one WIC reported, so a header the two read differently is not kept as
  // it is.
  return declared && declared->Width == width && declared->Height == height && WithinPlayerLimits(width, height);
}

// A metadata value as a number, from the first of the query names that has one.
std::optional<unsigned> MetadataNumber(IWICBitmapFrameDecode* frame, std::initializer_list<const wchar_t*> names) {
  // A frame without a metadata reader gives nothing, the same as a missing tag, and the caller
  // chooses the fallback. A value of another type than the three unsigned ones is passed over and
  // the next name tried.
  ComRef<IWICMetadataQueryReader> reader;
  if (FAILED(frame->GetMetadataQueryReader(reader.Out()))) return std::nullopt;
  for (const wchar_t* name : names) {
    PROPVARIANT value;
    PropVariantInit(&value);
    std::optional<unsigned> number;
    if (SUCCEEDED(reader->GetMetadataByName(name, &value))) {
      if (value.vt == VT_UI2) number = value.uiVal;
      if (value.vt == VT_UI4) number = value.ulVal;
      if (value.vt == VT_UI1) number = value.bVal;
    }
    // Clears the value on every pass, found or not, before the loop can return; the number has
    // been copied by then.
    PropVariantClear(&value);
    if (number) return number;
  }
  return std::nullopt;
}

std::optional<std::string> MetadataText(IWICBitmapFrameDecode* frame, std::initializer_list<const wchar_t*> names) {
  ComRef<IWICMetadataQueryReader> reader;
  if (FAILED(frame->GetMetadataQueryReader(reader.Out()))) return std::nullopt;
  for (const wchar_t* name : names) {
    PROPVARIANT value;
    PropVariantInit(&value);
    std::optional<std::string> text;
    if (SUCCEEDED(reader->GetMetadataByName(name, &value)) && value.vt == VT_LPSTR && value.pszVal != nullptr) {
      // Copied into the string before PropVariantClear frees the text it points to.
      text = value.pszVal;
    }
    PropVariantClear(&value);
    if (text) return text;
  }
  return std::nullopt;
}

// The orientation tag of a JPEG file's EXIF segment, read from its bytes: for
// systems whose JPEG codec has no metadata reader (Wine's among them).
std::optional<unsigned> JpegExifOrientation(const fs::path& file) {
  // Walks the JPEG's segments within the first 65536 bytes until it meets the EXIF one, then looks
  // through its first directory for the orientation. Any shape it does not expect ends in nothing,
  // which Orientation treats as upright.
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> head(1 << 16);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (head.size() < 4 || head[0] != 0xFF || head[1] != 0xD8) return std::nullopt;
  for (std::size_t at = 2; at + 4 <= head.size() && head[at] == 0xFF;) {
    const std::uint8_t marker = head[at + 1];
    // The length is big-endian and counts its own two bytes but not the marker's. A segment at 2
    // with length 16 has 14 bytes of content from 6 on, and the next marker stands at 20.
    const std::size_t length = (std::size_t{head[at + 2]} << 8) | head[at + 3];
    // Marker 0xDA starts the compressed picture data, after which there are no more segments to
    // walk in this way. A length below 2 is invalid, and a segment running past the bytes read
    // cannot be searched.
    if (marker == 0xDA || length < 2 || at + 2 + length > head.size()) return std::nullopt;
    const std::uint8_t* segment = head.data() + at + 4;
    const std::size_t size = length - 2;
    // APP1 also carries other data, such as XMP, so the signature is checked and a segment without
    // it is stepped over. At least 14 bytes means 6 of signature and the 8-byte TIFF header read
    // below.
    if (marker == 0xE1 && size >= 14 && std::equal(segment, segment + 6, "Exif\0\0")) {
      const std::uint8_t* tiff = segment + 6;
      const std::size_t tiffSize = size - 6;
      // II means little-endian and MM big-endian; every number from here on is read in that order.
      // Offsets count from the TIFF header, not from the start of the file.
      const bool little = tiff[0] == 'I' && tiff[1] == 'I';
      if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return std::nullopt;
      auto u16 = [&](std::size_t o) -> unsigned {
        return little ? tiff[o] | (tiff[o + 1] << 8) : (tiff[o] << 8) | tiff[o + 1];
      };
      auto u32 = [&](std::size_t o) -> std::size_t { return little ? u16(o) | (std::size_t{u16(o + 2)} << 16) : (std::size_t{u16(o)} << 16) | u16(o + 2); };
      const std::size_t ifd = u32(4);
      if (ifd + 2 > tiffSize) return std::nullopt;
      const unsigned entries = u16(ifd);
      // The count comes from the file, so each 12-byte entry must also fit in the segment. With
      // the directory at 8, the first entry spans 10 to 21 and needs a tiffSize of at least 22.
      for (unsigned i = 0; i < entries && ifd + 2 + 12 * (i + 1) <= tiffSize; ++i) {
        const std::size_t entry = ifd + 2 + 12 * i;
        // An entry is a tag, a type, a count and a value, the value at byte 8. Type 3 is a 16-bit
        // number, stored in the first two bytes of the value field in either byte order.
        if (u16(entry) == 0x0112 && u16(entry + 2) == 3) return u16(entry + 8);
      }
      return std::nullopt;
    }
    at += 2 + length;
  }
  return std::nullopt;
}

// Asks WIC first and reads the file's own bytes only for a JPEG without an answer. A missing value
// or one outside 1 to 8 becomes 1, so callers can rely on that range, and on 5 and above meaning
// swapped sides.
int Orientation(IWICBitmapFrameDecode* frame, const GUID& container, const fs::path& file) {
  std::optional<unsigned> value =
      MetadataNumber(frame, {L"/app1/ifd/{ushort=274}", L"/ifd/{ushort=274}", L"System.Photo.Orientation"});
  if (!value && container == GUID_ContainerFormatJpeg) value = JpegExifOrientation(file);
  return value && *value >= 1 && *value <= 8 ? static_cast<int>(*value) : 1;
}

// EXIF orientation 2-8 as WIC's transform: rotated clockwise first, then flipped.
WICBitmapTransformOptions Transform(int orientation) {
  switch (orientation) {
    case 2: return WICBitmapTransformFlipHorizontal;
    case 3: return WICBitmapTransformRotate180;
    case 4: return WICBitmapTransformFlipVertical;
    // Orientation 5 mirrors across the main diagonal. Turned clockwise, stored (x, y) lands at (h
    // - 1 - y, x), and the horizontal flip then makes it (y, x), the same place as in the loop of
    // Oriented.
    case 5: return static_cast<WICBitmapTransformOptions>(WICBitmapTransformRotate90 | WICBitmapTransformFlipHorizontal);
    case 6: return WICBitmapTransformRotate90;
    case 7: return static_cast<WICBitmapTransformOptions>(WICBitmapTransformRotate270 | WICBitmapTransformFlipHorizontal);
    case 8: return WICBitmapTransformRotate270;
    default: return WICBitmapTransformRotate0;
  }
}

// The form in which pixels pass between scaling, turning and cutting. Rows have no padding, so the
// stride is width * 4 throughout.
struct Pixels {
  UINT width = 0;
  UINT height = 0;
  std::vector<std::uint8_t> bytes;  // 4 bytes a pixel, rows top down
};

// WIC sources do their work when pixels are asked for, so this call runs the decoding, colour
// conversion and scaling set up before it, and their failures surface here. The source must be in
// a 4-byte format and of exactly the given size.
Pixels CopyAll(const fs::path& file, IWICBitmapSource* source, UINT width, UINT height) {
  Pixels pixels{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  Check(file, source->CopyPixels(nullptr, width * 4, static_cast<UINT>(pixels.bytes.size()), pixels.bytes.data()));
  return pixels;
}

// The EXIF orientation applied by IWICBitmapFlipRotator, or, where the
// system's rotator lacks a transform (Wine's turns nothing), by moving the
// pixels here: stored (x, y) goes to its upright place.
Pixels Oriented(IWICImagingFactory* factory, const fs::path& file, const Pixels& stored, const WICPixelFormatGUID& format,
                int orientation) {
  const bool turned = orientation >= 5;
  const UINT width = turned ? stored.height : stored.width;
  const UINT height = turned ? stored.width : stored.height;
  ComRef<IWICBitmap> bitmap;
  ComRef<IWICBitmapFlipRotator> rotator;
  // Turning moves pixels without changing their number, so the buffer has the stored size even
  // when the sides swap.
  Pixels upright{width, height, std::vector<std::uint8_t>(stored.bytes.size())};
  // A failure anywhere in this chain is not an error: it falls through to the loop below. That
  // loop writes every place of the result once, so nothing a failed CopyPixels left behind
  // survives.
  if (SUCCEEDED(factory->CreateBitmapFromMemory(stored.width, stored.height, format, stored.width * 4,
                                                static_cast<UINT>(stored.bytes.size()),
                                                const_cast<BYTE*>(stored.bytes.data()), bitmap.Out())) &&
      SUCCEEDED(factory->CreateBitmapFlipRotator(rotator.Out())) &&
      SUCCEEDED(rotator->Initialize(bitmap.Get(), Transform(orientation))) &&
      SUCCEEDED(rotator->CopyPixels(nullptr, width * 4, static_cast<UINT>(upright.bytes.size()), upright.bytes.data()))) {
    return upright;
  }
  (void)file;
  // Each pixel is moved whole as one 32-bit value, so the order of its channels does not matter
  // here.
  const auto* from = reinterpret_cast<const std::uint32_t*>(stored.bytes.data());
  auto* to = reinterpret_cast<std::uint32_t*>(upright.bytes.data());
  const UINT w = stored.width, h = stored.height;
  for (UINT y = 0; y < h; ++y) {
    for (UINT x = 0; x < w; ++x) {
      UINT ux = x, uy = y;
      switch (orientation) {
        case 2: ux = w - 1 - x; break;
        case 3: ux = w - 1 - x; uy = h - 1 - y; break;
        case 4: uy = h - 1 - y; break;
        case 5: ux = y; uy = x; break;
        case 6: ux = h - 1 - y; uy = x; break;
        case 7: ux = h - 1 - y; uy = w - 1 - x; break;
        case 8: ux = y; uy = w - 1 - x; break;
        default: break;
      }
      // The target row uses the upright width, the source row the stored one. For a stored 4 by 3
      // picture with orientation 6, the top-left pixel goes to (2, 0), the top-right corner of the
      // 3 by 4 result.
      to[std::size_t{uy} * width + ux] = from[std::size_t{y} * w + x];
    }
  }
  return upright;
}

// Copies a rectangle row by row; it must lie wholly inside the picture, as nothing here checks it.
// With a width of 1920 and a top of 100, the first row is read from byte 100 * 1920 * 4 = 768000.
Pixels Cut(const Pixels& whole, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  Pixels part{static_cast<UINT>(width), static_cast<UINT>(height),
              std::vector<std::uint8_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)};
  for (std::int32_t y = 0; y < height; ++y) {
    std::memcpy(part.bytes.data() + static_cast<std::size_t>(y) * width * 4,
                whole.bytes.data() + (static_cast<std::size_t>(y + top) * whole.width + left) * 4,
                static_cast<std::size_t>(width) * 4);
  }
  return part;
}

// The containers the players read. A picture in another one is encoded anew, even if its size and
// colours need no change.
bool IsPlayerContainer(const GUID& container) {
  return container == GUID_ContainerFormatJpeg || container == GUID_ContainerFormatPng ||
         container == GUID_ContainerFormatGif || container == GUID_ContainerFormatBmp;
}

// Asks whether the pixel format can carry transparency, not whether a pixel uses it, so an opaque
// picture stored as BGRA also counts and becomes a PNG. When the system cannot tell, the answer is
// no and the result a JPEG.
bool HasAlpha(IWICImagingFactory* factory, IWICBitmapSource* source) {
  WICPixelFormatGUID format{};
  if (FAILED(source->GetPixelFormat(&format))) return false;
  ComRef<IWICComponentInfo> info;
  if (FAILED(factory->CreateComponentInfo(format, info.Out()))) return false;
  ComRef<IWICPixelFormatInfo2> formatInfo;
  if (FAILED(info->QueryInterface(IID_IWICPixelFormatInfo2, reinterpret_cast<void**>(formatInfo.Out())))) return false;
  BOOL alpha = FALSE;
  return SUCCEEDED(formatInfo->SupportsTransparency(&alpha)) && alpha;
}

// 8 bits per channel, colour or grey: what is shown as it is stored.
bool EightBitFormat(IWICBitmapSource* source) {
  // Formats not listed, such as those with 16 bits per channel, and a format that cannot be read
  // both rule out keeping the file's bytes.
  WICPixelFormatGUID format{};
  if (FAILED(source->GetPixelFormat(&format))) return false;
  for (const GUID& plain : {GUID_WICPixelFormat24bppBGR, GUID_WICPixelFormat24bppRGB, GUID_WICPixelFormat32bppBGR,
                            GUID_WICPixelFormat32bppBGRA, GUID_WICPixelFormat32bppRGBA, GUID_WICPixelFormat8bppGray,
                            GUID_WICPixelFormat8bppIndexed, GUID_WICPixelFormat4bppIndexed,
                            GUID_WICPixelFormat2bppIndexed, GUID_WICPixelFormat1bppIndexed,
                            GUID_WICPixelFormatBlackWhite}) {
    if (format == plain) return true;
  }
  return false;
}

// The frame's embedded colour profile converted to sRGB; the source itself
// when it has none (or the system cannot read it).
void ToSrgb(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, IWICBitmapSource* source, bool alpha,
            ComRef<IWICBitmapSource>& out, bool& converted) {
  // When there is no usable profile, out stays empty and converted false, and the caller goes on
  // with the frame itself. No failure here is reported as an error.
  converted = false;
  UINT count = 0;
  // The first call only asks for the number of profiles; the second fills that many contexts.
  if (FAILED(frame->GetColorContexts(0, nullptr, &count)) || count == 0) return;
  std::vector<IWICColorContext*> contexts(count, nullptr);
  for (auto& context : contexts) factory->CreateColorContext(&context);
  UINT got = 0;
  const bool read = SUCCEEDED(frame->GetColorContexts(count, contexts.data(), &got)) && got > 0;
  ComRef<IWICColorContext> srgb;
  ComRef<IWICColorTransform> transform;
  // The 1 is EXIF's colour space number for sRGB. Only the first embedded profile is used as the
  // source of the conversion.
  if (read && SUCCEEDED(factory->CreateColorContext(srgb.Out())) && SUCCEEDED(srgb->InitializeFromExifColorSpace(1)) &&
      SUCCEEDED(factory->CreateColorTransformer(transform.Out())) &&
      SUCCEEDED(transform->Initialize(source, contexts[0], srgb.Get(),
                                      alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR))) {
    transform->QueryInterface(IID_IWICBitmapSource, reinterpret_cast<void**>(out.Out()));
    converted = out.Get() != nullptr;
  }
  // These are plain pointers, so they are released by hand, whether or not the transform was set
  // up. One that could not be created is still null.
  for (IWICColorContext* context : contexts) {
    if (context != nullptr) context->Release();
  }
}

// Members are destroyed in reverse order: the frame, then its decoder, then the factory. The
// struct must live inside a ComScope, as it does in each function that uses it.
struct OpenedPicture {
  ComRef<IWICImagingFactory> factory;
  ComRef<IWICBitmapDecoder> decoder;
  ComRef<IWICBitmapFrameDecode> frame;
};

void Open(const fs::path& file, OpenedPicture& picture) {
  wic::MakeFactory(picture.factory, "WIC");
  const HRESULT opened = picture.factory->CreateDecoderFromFilename(fs::absolute(file).c_str(), nullptr, GENERIC_READ,
                                                                    WICDecodeMetadataCacheOnDemand,
                                                                    picture.decoder.Out());
  // Singled out because the user can act on it; other failures get the system's own text.
  if (opened == WINCODEC_ERR_COMPONENTNOTFOUND) {
    Fail(file, "Windows has no codec for this picture's format (install one, or convert it to JPEG or PNG)");
  }
  Check(file, opened);
  // Only the first frame is used, so a file with several gives its first picture.
  Check(file, picture.decoder->GetFrame(0, picture.frame.Out()));
}

}  // namespace

// COM is joined per call, on whichever thread prepares; nothing is kept between pictures.
void StartPictureLibrary() {}
void FinishPictureThread() {}

// Works out the fitted geometry from the header, then either keeps the file's bytes or runs the
// pixels through colour, scale, orientation, cut and encoder. The geometry is in upright terms,
// while the scaler works on the picture as stored, which is why the sides are swapped twice.
PreparedPicture PreparePicture(const fs::path& file, const PreparationSettings& settings) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) Fail(file, fs::exists(file, error) ? "not a regular file" : "no such file");
  // Stands before the COM references so that they are released first. Each call has its own scope
  // and factory, which lets several threads prepare pictures at once.
  const wic::ComScope com;
  OpenedPicture picture;
  Open(file, picture);
  IWICImagingFactory* factory = picture.factory.Get();
  IWICBitmapFrameDecode* frame = picture.frame.Get();

  UINT naturalWidth = 0, naturalHeight = 0;
  Check(file, frame->GetSize(&naturalWidth, &naturalHeight));
  GUID container{};
  Check(file, picture.decoder->GetContainerFormat(&container));
  const int orientation = Orientation(frame, container, file);
  const bool turned = orientation >= 5;
  // Orientations 5 to 8 swap the sides: a stored 4000 by 3000 picture with orientation 6 is fitted
  // as 3000 by 4000.
  const std::int64_t width = turned ? naturalHeight : naturalWidth;
  const std::int64_t height = turned ? naturalWidth : naturalHeight;
  const FitGeometry g = FitToCanvas(width, height, settings);
  // Refused on the computed size, before any pixels are decoded.
  if (const std::optional<std::string> refusal = BeyondPlayerLimits(g, settings)) Fail(file, *refusal);

  const bool alpha = HasAlpha(factory, frame);
  ComRef<IWICBitmapSource> srgb;
  bool profiled = false;
  ToSrgb(factory, frame, frame, alpha, srgb, profiled);

  // Every condition must hold, since the kept bytes reach the player unchanged: same size, already
  // upright, no profile converted, a plain pixel format and a container the players read. The
  // players' own reading of the header comes last.
  const bool unchanged = g.width == width && g.height == height && orientation == 1 && !profiled &&
                         EightBitFormat(frame) && IsPlayerContainer(container);
  if (unchanged && PlayersShowAsStored(file, width, height)) {
    // Decoded once in full, so that a damaged file is found now, not by the player.
    ComRef<IWICBitmapSource> pixels;
    Check(file, WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame, pixels.Out()));
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(naturalWidth) * naturalHeight * 4);
    // The pixels are thrown away; only the result of decoding them counts.
    Check(file, pixels->CopyPixels(nullptr, naturalWidth * 4, static_cast<UINT>(scratch.size()), scratch.data()));
    PreparedPicture kept;
    kept.bytes = ReadAll(file);
    kept.width = g.width;
    kept.height = g.height;
    kept.kept = true;
    return kept;
  }

  // Colours first, then the scale (of the picture as stored: turned ones
  // swap their sides), the orientation and the cut.
  const WICPixelFormatGUID working = alpha ? GUID_WICPixelFormat32bppPBGRA : GUID_WICPixelFormat32bppBGR;
  ComRef<IWICBitmapSource> colours;
  Check(file, WICConvertBitmapSource(working, profiled ? srgb.Get() : static_cast<IWICBitmapSource*>(frame),
                                     colours.Out()));
  // Scaling comes before turning, so the sides are given as stored. An upright 3000 by 4000
  // picture fitted to 810 by 1080 is scaled here to 1080 by 810.
  const UINT scaleWidth = static_cast<UINT>(turned ? g.scaledHeight : g.scaledWidth);
  const UINT scaleHeight = static_cast<UINT>(turned ? g.scaledWidth : g.scaledHeight);
  ComRef<IWICBitmapScaler> scaler;
  IWICBitmapSource* current = colours.Get();
  // Without a change of size the scaler is left out, and the pixels are not resampled.
  if (scaleWidth != naturalWidth || scaleHeight != naturalHeight) {
    Check(file, factory->CreateBitmapScaler(scaler.Out()));
    // HighQualityCubic exists from Windows 10 on; Fant, the best before it.
    if (FAILED(scaler->Initialize(current, scaleWidth, scaleHeight, kHighQualityCubic))) {
      Check(file, scaler->Initialize(current, scaleWidth, scaleHeight, WICBitmapInterpolationModeFant));
    }
    current = scaler.Get();
  }
  Pixels pixels = CopyAll(file, current, scaleWidth, scaleHeight);
  if (orientation != 1) pixels = Oriented(factory, file, pixels, working, orientation);
  // The cut follows the turning because its offsets are upright ones. An odd remainder goes to the
  // right or bottom: 1281 rows cut to 1080 lose 100 above and 101 below.
  if (g.width != g.scaledWidth || g.height != g.scaledHeight) {
    pixels = Cut(pixels, (g.scaledWidth - g.width) / 2, (g.scaledHeight - g.height) / 2, g.width, g.height);
  }
  ComRef<IWICBitmap> held;
  Check(file, factory->CreateBitmapFromMemory(pixels.width, pixels.height, working, pixels.width * 4,
                                              static_cast<UINT>(pixels.bytes.size()), pixels.bytes.data(),
                                              held.Out()));

  PreparedPicture prepared;
  try {
    // PNG stores colours that are not premultiplied, so the encoder is asked for BGRA and converts
    // back from the working format.
    prepared.bytes = alpha ? wic::EncodeSource(factory, held.Get(), GUID_ContainerFormatPng,
                                               GUID_WICPixelFormat32bppBGRA, 0.0f, "PNG")
                           : wic::EncodeSource(factory, held.Get(), GUID_ContainerFormatJpeg,
                                               GUID_WICPixelFormat24bppBGR,
                                               static_cast<float>(std::clamp(settings.quality, 1, 100)) / 100.0f,
                                               "JPEG");
  } catch (const std::runtime_error& e) {
    // EncodeSource knows only its label, so its error is thrown again with the file's name.
    Fail(file, e.what());
  }
  prepared.width = g.width;
  prepared.height = g.height;
  return prepared;
}

// WIC's decoders and scaler hold the whole picture as decoded, and a copy of it turned.
std::uint64_t PreparationMemory(const fs::path& file, const PreparationSettings& settings) {
  // Reads only the header and decodes no pixels. A picture of 4000 by 3000 fitted to 1440 by 1080
  // counts 96000000 bytes for two copies at full size and 6220800 for the result. The 64-bit
  // operands keep the products from overflowing.
  const wic::ComScope com;
  OpenedPicture picture;
  Open(file, picture);
  UINT width = 0, height = 0;
  Check(file, picture.frame->GetSize(&width, &height));
  const FitGeometry g = FitToCanvas(width, height, settings);
  return std::uint64_t{width} * height * 4 * 2 + static_cast<std::uint64_t>(g.width) * static_cast<std::uint64_t>(g.height) * 4;
}

std::optional<std::string> PictureDateTaken(const fs::path& file) {
  const wic::ComScope com;
  // The date is optional, so a file that cannot be opened or read gives nothing here instead of an
  // error.
  try {
    OpenedPicture picture;
    Open(file, picture);
    // The names are tried in order: the date of the original picture before the general one, under
    // the JPEG paths first and then under the paths without app1.
    const std::optional<std::string> value =
        MetadataText(picture.frame.Get(), {L"/app1/ifd/exif/{ushort=36867}", L"/app1/ifd/{ushort=306}",
                                           L"/ifd/exif/{ushort=36867}", L"/ifd/{ushort=306}"});
    // A light check of the shape: 19 characters with a colon at 4 and a blank at 10. Anything
    // after them is dropped, and the digits themselves are not checked.
    if (value && value->size() >= 19 && (*value)[4] == ':' && (*value)[10] == ' ') return value->substr(0, 19);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

StoredPictureSize CheckPictureAsStored(const fs::path& file) {
  // The Windows player's own decoder, on this thread: its header rules, then a full decode.
  const win32::Win32PictureDecoder decoder;
  const std::string corePath = win32::AnsiPathFromSystem(fs::absolute(file).wstring());
  // The player's decoder takes the path in the ANSI code page, so a file without such a name
  // cannot be checked and is refused.
  if (corePath.empty()) throw AuthoringError("the path has no form in " + StoredNameEncoding() + " (not even a short one)");
  try {
    const PictureRef picture = decoder.Load(corePath);
    return {picture->Width, picture->Height};
  } catch (const ShowFailure& failure) {
    // The player's reason is passed on under the error type that callers of this code expect.
    throw AuthoringError(failure.Description());
  }
}

}  // namespace slidesaver::authoring
