#include "platform/win32/Win32PictureDecoder.h"

#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "platform/PictureFormat.h"
#include "platform/ShowFailure.h"
#include "platform/win32/ComRef.h"
#include "platform/win32/Win32Convert.h"
#include "platform/win32/Win32Files.h"

namespace slidesaver::win32 {

namespace {

void Check(HRESULT result) {
  if (FAILED(result)) throw ShowFailure(SystemMessage(static_cast<DWORD>(result)), "WIC");
}

constexpr DWORD kApartment = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE;

// COM on the calling thread for one scope. A thread that already has COM (in
// either model) keeps it as it is.
class ComScope {
 public:
  ComScope() {
    const HRESULT started = CoInitializeEx(nullptr, kApartment);
    if (SUCCEEDED(started)) {
      started_ = true;
    } else if (started != RPC_E_CHANGED_MODE) {
      Check(started);
    }
  }
  ~ComScope() {
    if (started_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool started_ = false;
};

// Rows converted at a time; within the row buffers DecodingWorkBytes counts.
constexpr UINT kBandRows = 16;

}  // namespace

std::uint64_t DecodingWorkBytes(const PictureHeader& header) {
  const PictureSize size = header.Size.value_or(PictureSize{});
  const auto width = static_cast<std::uint64_t>(std::max<std::int64_t>(size.Width, 0));
  const auto height = static_cast<std::uint64_t>(std::max<std::int64_t>(size.Height, 0));
  // The frame in its own layout: bits a pixel, rows padded to four bytes.
  std::uint64_t bits = 32;
  std::uint64_t extra = 0;
  switch (header.Format) {
    case PictureFormat::Png: {
      const std::uint64_t channels[7] = {1, 0, 3, 1, 2, 0, 4};
      const std::uint64_t c = header.PngColourType < 7 ? channels[header.PngColourType] : 0;
      bits = c == 0 || header.PngBitDepth == 0 ? 64 : c * header.PngBitDepth;
      break;
    }
    case PictureFormat::Gif: bits = 8; break;
    case PictureFormat::Jpeg:
      bits = 8 * static_cast<std::uint64_t>(std::clamp(header.JpegComponents, 1, 4));
      extra = header.JpegCoefficientBytes;
      break;
    case PictureFormat::Bmp: bits = static_cast<std::uint64_t>(std::clamp(header.BmpBitCount, 1, 32)); break;
    case PictureFormat::Unknown: break;
  }
  return (width * bits + 31) / 32 * 4 * height + extra + DecodingRowBytes(size);
}

Win32PictureDecoder::Win32PictureDecoder() { comStarted_ = SUCCEEDED(CoInitializeEx(nullptr, kApartment)); }

Win32PictureDecoder::~Win32PictureDecoder() {
  if (comStarted_) CoUninitialize();
}

PictureRef Win32PictureDecoder::Load(const std::string& path) const {
  const std::optional<std::wstring> wide = FilePathFromCore(path);
  if (!wide) Check(HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
  // The header check of every caller, here too: WIC is never asked for a
  // picture whose size cannot be read first or is beyond the limits.
  PictureHeader header;
  {
    const std::unique_ptr<ReadableFile> file = OpenFileForReading(path);
    if (!file) Check(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    header = ReadPictureHeader(*file);
  }
  if (const std::optional<std::string> refusal = PictureRefusal(header, path)) throw ShowFailure(*refusal, "WIC");
  const ComScope com;
  // One factory per decode: the calls may come from several threads at once.
  ComRef<IWICImagingFactory> factory;
  Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                         reinterpret_cast<void**>(factory.Out())));

  ComRef<IWICBitmapDecoder> decoder;
  Check(factory->CreateDecoderFromFilename(wide->c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                            decoder.Out()));
  ComRef<IWICBitmapFrameDecode> frame;
  Check(decoder->GetFrame(0, frame.Out()));
  // The size WIC will decode, checked before anything is decoded or allocated.
  UINT width = 0;
  UINT height = 0;
  Check(frame->GetSize(&width, &height));
  if (PictureRefusal(PictureHeader{.Format = header.Format, .Size = PictureSize{width, height}}, path)) {
    Check(WINCODEC_ERR_IMAGESIZEOUTOFRANGE);
  }
  // 32bppBGR is B, G, R, unused in memory: a little-endian 0x??RRGGBB word;
  // 32bppBGRA has the coverage in the top byte. JPEGs have no transparency,
  // and a BMP has it only with an alpha mask (Windows draws the fourth byte
  // of a plain 32-bit BMP as nothing).
  const bool mayBeTransparent = header.Format == PictureFormat::Png || header.Format == PictureFormat::Gif ||
                                (header.Format == PictureFormat::Bmp && header.BmpAlphaMask);
  ComRef<IWICBitmapSource> converted;
  Check(WICConvertBitmapSource(mayBeTransparent ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat32bppBGR,
                               frame.Get(), converted.Out()));
  Check(converted->GetSize(&width, &height));

  const std::uint64_t stride = std::uint64_t{width} * 4;
  const std::uint64_t bytes = stride * height;
  if (width > static_cast<UINT>(std::numeric_limits<int>::max()) ||
      height > static_cast<UINT>(std::numeric_limits<int>::max()) || bytes > std::numeric_limits<UINT>::max()) {
    Check(WINCODEC_ERR_IMAGESIZEOUTOFRANGE);
  }
  auto picture = std::make_shared<Picture>();
  picture->Width = static_cast<int>(width);
  picture->Height = static_cast<int>(height);
  picture->Pixels.resize(static_cast<std::size_t>(width) * height);
  // A band of rows at a time: a converter asked for the whole picture may
  // read the whole frame into a buffer of its own first.
  for (UINT y = 0; y < height; y += kBandRows) {
    const UINT rows = std::min(kBandRows, height - y);
    const WICRect band{0, static_cast<INT>(y), static_cast<INT>(width), static_cast<INT>(rows)};
    Check(converted->CopyPixels(&band, static_cast<UINT>(stride), static_cast<UINT>(stride * rows),
                                reinterpret_cast<BYTE*>(picture->Pixels.data() + std::size_t{y} * width)));
  }
  picture->HasAlpha = mayBeTransparent && std::any_of(picture->Pixels.begin(), picture->Pixels.end(),
                                                      [](Pixel pixel) { return AlphaOf(pixel) != 255; });
  if (!picture->HasAlpha) {
    for (Pixel& pixel : picture->Pixels) pixel &= 0x00FFFFFFu;
  }
  return picture;
}

}  // namespace slidesaver::win32
