/*
 * Turns failed WIC results into exceptions and writes a bitmap source as a complete picture file
 * in memory. A caller first holds COM on its thread, gets a factory from MakeFactory, then hands
 * it with the source to EncodeSource. Each WIC step there passes through Check, so the first
 * failure ends the encoding with the caller's label in the text. Nothing is shared between calls.
 */
#include "authoring/pictures/win32/WicSupport.h"

#include <cstring>
#include <stdexcept>

#include "platform/win32/Win32Convert.h"

namespace slidesaver::authoring::wic {

void Check(HRESULT result, const std::string& what) {
  if (FAILED(result)) throw std::runtime_error(what + ": " + win32::SystemMessage(static_cast<DWORD>(result)));
}

void MakeFactory(ComRef<IWICImagingFactory>& factory, const std::string& what) {
  Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                         reinterpret_cast<void**>(factory.Out())),
        what);
}

std::vector<std::uint8_t> EncodeSource(IWICImagingFactory* factory, IWICBitmapSource* source, const GUID& container,
                                       WICPixelFormatGUID format, float quality, const std::string& what) {
  ComRef<IStream> stream;
  Check(CreateStreamOnHGlobal(nullptr, TRUE, stream.Out()), what);
  ComRef<IWICBitmapEncoder> encoder;
  Check(factory->CreateEncoder(container, nullptr, encoder.Out()), what);
  Check(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache), what);
  ComRef<IWICBitmapFrameEncode> frame;
  ComRef<IPropertyBag2> options;
  Check(encoder->CreateNewFrame(frame.Out(), options.Out()), what);
  // The encoder takes its options when the frame is initialised, so the quality has to be written
  // before that. A quality of 0, as for PNG, leaves the options untouched.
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
  UINT width = 0, height = 0;
  Check(source->GetSize(&width, &height), what);
  Check(frame->SetSize(width, height), what);
  ComRef<IWICBitmapSource> converted;
  Check(WICConvertBitmapSource(format, source, converted.Out()), what);
  WICPixelFormatGUID written = format;
  Check(frame->SetPixelFormat(&written), what);
  Check(frame->WriteSource(converted.Get(), nullptr), what);
  Check(frame->Commit(), what);
  Check(encoder->Commit(), what);

  HGLOBAL memory = nullptr;
  Check(GetHGlobalFromStream(stream.Get(), &memory), what);
  // The length comes from the stream, since the memory block behind it can be larger than what was
  // written.
  STATSTG stat{};
  Check(stream->Stat(&stat, STATFLAG_NONAME), what);
  const auto size = static_cast<std::size_t>(stat.cbSize.QuadPart);
  std::vector<std::uint8_t> out(size);
  if (size > 0) {
    // The stream owns this block and frees it with its last reference, so the bytes are copied out
    // under the lock.
    const void* data = GlobalLock(memory);
    if (data == nullptr) throw std::runtime_error(what + ": cannot read the encoded file");
    std::memcpy(out.data(), data, size);
    GlobalUnlock(memory);
  }
  return out;
}

}  // namespace slidesaver::authoring::wic
