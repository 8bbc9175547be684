// What the Windows tool's WIC code shares: COM references and scopes, failure
// texts, and writing a bitmap source as a PNG or JPEG file.
#pragma once

#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/ComRef.h"

namespace slidesaver::authoring::wic {

template <typename T>
using ComRef = win32::ComRef<T>;

// COM on the calling thread for one scope; a thread that has it keeps it as it is.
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

// Throws std::runtime_error "what: <the system's text>" for a failed result.
void Check(HRESULT result, const std::string& what);

// A new imaging factory (one per call: the calls come from several threads).
void MakeFactory(ComRef<IWICImagingFactory>& factory, const std::string& what);

// The source written as one frame of the container (GUID_ContainerFormatPng or
// ...Jpeg) in the given pixel format; quality 0-1 for JPEG, 0 for none.
std::vector<std::uint8_t> EncodeSource(IWICImagingFactory* factory, IWICBitmapSource* source, const GUID& container,
                                       WICPixelFormatGUID format, float quality, const std::string& what);

}  // namespace slidesaver::authoring::wic
