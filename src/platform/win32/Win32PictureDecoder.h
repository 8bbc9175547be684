// Picture decoding through the Windows Imaging Component.
#pragma once

#include <string>

#include "platform/Picture.h"
#include "platform/PictureFormat.h"

namespace slidesaver::win32 {

// Decodes on any thread. The thread that makes the decoder holds COM for the
// decoder's life, so the system's imaging libraries stay loaded; every other
// thread joins COM for the length of one decode.
class Win32PictureDecoder {
 public:
  Win32PictureDecoder();
  ~Win32PictureDecoder();
  Win32PictureDecoder(const Win32PictureDecoder&) = delete;
  Win32PictureDecoder& operator=(const Win32PictureDecoder&) = delete;

  // The first frame of the file at its natural size, as 0x00RRGGBB pixels (a
  // picture with transparency keeps its coverage, see Picture). A file whose
  // header is refused (PictureRefusal) is not decoded. Throws ShowFailure
  // (the system's text for the HRESULT or the refusal, source "WIC").
  PictureRef Load(const std::string& path) const;

 private:
  bool comStarted_ = false;
};

// What Load takes at its peak beside the picture's pixels for a picture with
// this accepted header: WIC's decoders may hold the whole frame in the file's
// own layout (and a progressive JPEG its coefficients) while the pixels are
// converted into the picture a band of rows at a time.
std::uint64_t DecodingWorkBytes(const PictureHeader& header);

}  // namespace slidesaver::win32
