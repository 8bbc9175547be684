// PNG and JPEG through the encoders of the Windows Imaging Component: the
// encoders of the Windows tool. JPEG is always baseline here (WIC writes no
// progressive scans).
#include <algorithm>
#include <stdexcept>
#include <string>

#include "authoring/pictures/PictureEncoderSupport.h"
#include "authoring/pictures/PictureEncoders.h"
#include "authoring/pictures/win32/WicSupport.h"

namespace slidesaver::authoring {

namespace {

// B, G, R bytes per pixel, the layout of GUID_WICPixelFormat24bppBGR.
std::vector<std::uint8_t> Bgr24(const Picture& picture) {
  std::vector<std::uint8_t> bgr = Rgb24(picture);
  for (std::size_t i = 0; i + 2 < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
  return bgr;
}

FileBytes Encode(const Picture& picture, const GUID& container, const char* what, float quality, bool grayscale) {
  CheckSize(picture);
  const wic::ComScope com;
  wic::ComRef<IWICImagingFactory> factory;
  wic::MakeFactory(factory, what);
  const auto width = static_cast<UINT>(picture.Width);
  const auto height = static_cast<UINT>(picture.Height);
  std::vector<std::uint8_t> bgr = Bgr24(picture);
  wic::ComRef<IWICBitmap> bitmap;
  wic::Check(factory->CreateBitmapFromMemory(width, height, GUID_WICPixelFormat24bppBGR, width * 3,
                                             static_cast<UINT>(bgr.size()), bgr.data(), bitmap.Out()),
             what);
  return wic::EncodeSource(factory.Get(), bitmap.Get(), container,
                           grayscale ? GUID_WICPixelFormat8bppGray : GUID_WICPixelFormat24bppBGR, quality, what);
}

}  // namespace

FileBytes EncodePng(const Picture& picture, int /*level: WIC's PNG encoder has no setting for it*/) {
  return Encode(picture, GUID_ContainerFormatPng, "PNG", 0.0f, false);
}

FileBytes EncodeJpeg(const Picture& picture, const JpegOptions& options) {
  const float quality = static_cast<float>(std::clamp(options.quality, 1, 100)) / 100.0f;
  return Encode(picture, GUID_ContainerFormatJpeg, "JPEG", quality, options.grayscale);
}

}  // namespace slidesaver::authoring
