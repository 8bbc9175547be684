// PNG and JPEG through the encoders of the Windows Imaging Component: the
// encoders of the Windows tool. JPEG is always baseline here (WIC writes no
// progressive scans).
#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "PictureEncoderSupport.h"
#include "PictureEncoders.h"
#include "platform/win32/Win32Convert.h"

namespace slidesaver::authoring {

namespace {

// Owns one COM reference and releases it at the end of its scope, so an exception from Check leaks
// no interface. Copying is barred because two owners would release the same reference twice.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (p_ != nullptr) p_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  // Gives a creating call the bare slot to fill. It releases nothing already held, so each
  // reference is filled once.
  T** Out() { return &p_; }
  T* operator->() const { return p_; }
  T* Get() const { return p_; }

 private:
  T* p_ = nullptr;
};

void Check(HRESULT result, const char* what) {
  if (FAILED(result)) throw std::runtime_error(std::string(what) + ": " + win32::SystemMessage(static_cast<DWORD>(result)));
}

// Only a successful CoInitializeEx is paired with CoUninitialize. On a thread already in another
// COM mode the call fails, and that mode is left as it was.
class ComScope {
 public:
  ComScope() : started_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComScope() {
    if (started_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool started_;
};

// B, G, R bytes per pixel, the layout of GUID_WICPixelFormat24bppBGR.
std::vector<std::uint8_t> Bgr24(const Picture& picture) {
  std::vector<std::uint8_t> bgr = Rgb24(picture);
  // Swaps the first and third byte of each pixel: R, G, B of 10, 20, 30 becomes 30, 20, 10.
  for (std::size_t i = 0; i + 2 < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
  return bgr;
}

FileBytes Encode(const Picture& picture, const GUID& container, const char* what, float quality, bool grayscale) {
  CheckSize(picture);
  // Declared before every COM reference, so it is destroyed after them; interfaces must be
  // released while COM is still up.
  const ComScope com;
  ComRef<IWICImagingFactory> factory;
  Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                         reinterpret_cast<void**>(factory.Out())),
        what);
  ComRef<IStream> stream;
  Check(CreateStreamOnHGlobal(nullptr, TRUE, stream.Out()), what);
  ComRef<IWICBitmapEncoder> encoder;
  Check(factory->CreateEncoder(container, nullptr, encoder.Out()), what);
  Check(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache), what);
  ComRef<IWICBitmapFrameEncode> frame;
  ComRef<IPropertyBag2> options;
  Check(encoder->CreateNewFrame(frame.Out(), options.Out()), what);
  // PNG passes 0 and skips this. The option must be written before the frame is initialised with
  // the bag.
  if (quality > 0 && options.Get() != nullptr) {
    PROPBAG2 option{};
    option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R4;
    value.fltVal = quality;
    Check(options->Write(1, &option, &value), what);
  }
  Check(frame->Initialize(options.Get()), what);
  const auto width = static_cast<UINT>(picture.Width);
  const auto height = static_cast<UINT>(picture.Height);
  Check(frame->SetSize(width, height), what);

  std::vector<std::uint8_t> bgr = Bgr24(picture);
  ComRef<IWICBitmap> bitmap;
  // Rows are packed without padding, so the stride is width * 3: 300 bytes for a width of 100. The
  // bitmap takes its own copy of the pixels.
  Check(factory->CreateBitmapFromMemory(width, height, GUID_WICPixelFormat24bppBGR, width * 3,
                                        static_cast<UINT>(bgr.size()), bgr.data(), bitmap.Out()),
        what);
  ComRef<IWICBitmapSource> source;
  WICPixelFormatGUID format = grayscale ? GUID_WICPixelFormat8bppGray : GUID_WICPixelFormat24bppBGR;
  // The pixels always start as 24-bit colour; a grey JPEG gets its single channel from this
  // conversion.
  Check(WICConvertBitmapSource(format, bitmap.Get(), source.Out()), what);
  Check(frame->SetPixelFormat(&format), what);
  Check(frame->WriteSource(source.Get(), nullptr), what);
  // The frame is committed before the encoder, which then completes the file; only after both does
  // the stream hold all of it.
  Check(frame->Commit(), what);
  Check(encoder->Commit(), what);

  HGLOBAL memory = nullptr;
  Check(GetHGlobalFromStream(stream.Get(), &memory), what);
  STATSTG stat{};
  Check(stream->Stat(&stat, STATFLAG_NONAME), what);
  // The memory block may be larger than the file, so the stream's length decides how much is
  // copied.
  const auto size = static_cast<std::size_t>(stat.cbSize.QuadPart);
  FileBytes out(size);
  if (size > 0) {
    const void* data = GlobalLock(memory);
    if (data == nullptr) throw std::runtime_error(std::string(what) + ": cannot read the encoded file");
    std::memcpy(out.data(), data, size);
    GlobalUnlock(memory);
  }
  return out;
}

}  // namespace

FileBytes EncodePng(const Picture& picture, int /*level: WIC's PNG encoder has no setting for it*/) {
  return Encode(picture, GUID_ContainerFormatPng, "PNG", 0.0f, false);
}

FileBytes EncodeJpeg(const Picture& picture, const JpegOptions& options) {
  // Out-of-range values are pulled in, and WIC's scale is 0 to 1: 90 becomes 0.9, and 0 becomes
  // 0.01, so a JPEG always has its quality written.
  const float quality = static_cast<float>(std::clamp(options.quality, 1, 100)) / 100.0f;
  return Encode(picture, GUID_ContainerFormatJpeg, "JPEG", quality, options.grayscale);
}

}  // namespace slidesaver::authoring
