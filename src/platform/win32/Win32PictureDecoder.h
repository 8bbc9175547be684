// Picture decoding through the Windows Imaging Component.
#pragma once

#include <string>

#include "platform/Picture.h"

struct IWICImagingFactory;

namespace slidesaver::win32 {

// Holds COM on this thread and one imaging factory, both made at the first
// decode and released with the decoder.
class Win32PictureDecoder {
 public:
  Win32PictureDecoder() = default;
  ~Win32PictureDecoder();
  Win32PictureDecoder(const Win32PictureDecoder&) = delete;
  Win32PictureDecoder& operator=(const Win32PictureDecoder&) = delete;

  // The first frame of the file at its natural size, as 0x00RRGGBB pixels.
  // Throws ShowFailure (the system's text for the HRESULT, source "WIC").
  PictureRef Load(const std::string& path);

 private:
  void Start();

  bool comStarted_ = false;
  IWICImagingFactory* factory_ = nullptr;
};

}  // namespace slidesaver::win32
