// The size a picture is prepared at for a canvas: the scale of the fit (under
// Contain never up unless asked; Cover always fills the canvas), the side that
// decides it meeting the canvas exactly, and the cut to the canvas under
// Cover. One rule for every picture library.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "authoring/pictures/PicturePreparation.h"
#include "platform/PictureFormat.h"

namespace slidesaver::authoring {

// Whether the players take a picture of this size (their own limits).
inline bool WithinPlayerLimits(std::int64_t width, std::int64_t height) {
  return width <= kMaxPictureSide && height <= kMaxPictureSide && width * height <= kMaxPicturePixels;
}

struct FitGeometry {
  std::int32_t scaledWidth;  // the whole picture, upright and scaled
  std::int32_t scaledHeight;
  std::int32_t width;  // what is stored: the scaled picture, cut to the canvas under Cover
  std::int32_t height;
};

inline FitGeometry FitToCanvas(std::int64_t width, std::int64_t height, const PreparationSettings& settings) {
  auto scaled = [](std::int64_t side, double scale) {
    return static_cast<std::int32_t>(std::max<double>(1.0, std::round(static_cast<double>(side) * scale)));
  };
  const double scaleW = static_cast<double>(settings.canvasWidth) / static_cast<double>(width);
  const double scaleH = static_cast<double>(settings.canvasHeight) / static_cast<double>(height);
  double scale = 1.0;
  if (settings.fit == Fit::Contain) scale = std::min(scaleW, scaleH);
  if (settings.fit == Fit::Cover) scale = std::max(scaleW, scaleH);
  if (!settings.upscale && settings.fit != Fit::Cover) scale = std::min(scale, 1.0);
  if (scale == 1.0) {
    const auto w = static_cast<std::int32_t>(std::min<std::int64_t>(width, INT32_MAX));
    const auto h = static_cast<std::int32_t>(std::min<std::int64_t>(height, INT32_MAX));
    if (settings.fit == Fit::Cover) return {w, h, std::min(w, settings.canvasWidth), std::min(h, settings.canvasHeight)};
    return {w, h, w, h};
  }
  FitGeometry g{scaled(width, scale), scaled(height, scale), 0, 0};
  if (scale == scaleW) g.scaledWidth = settings.canvasWidth;
  if (scale == scaleH) g.scaledHeight = settings.canvasHeight;
  if (settings.fit == Fit::Contain) {
    g.scaledWidth = std::min(g.scaledWidth, settings.canvasWidth);
    g.scaledHeight = std::min(g.scaledHeight, settings.canvasHeight);
  }
  g.width = settings.fit == Fit::Cover ? std::min(g.scaledWidth, settings.canvasWidth) : g.scaledWidth;
  g.height = settings.fit == Fit::Cover ? std::min(g.scaledHeight, settings.canvasHeight) : g.scaledHeight;
  return g;
}

// Why the players would refuse a picture prepared at this size, or nothing.
inline std::optional<std::string> BeyondPlayerLimits(const FitGeometry& g, const PreparationSettings& settings) {
  if (WithinPlayerLimits(g.width, g.height)) return std::nullopt;
  return std::to_string(g.width) + "x" + std::to_string(g.height) + " pixels is more than the players show (" +
         std::to_string(kMaxPictureSide) + " on a side, " + std::to_string(kMaxPicturePixels) + " in all)" +
         (settings.fit == Fit::None ? "; use --fit contain or cover" : "; use a smaller canvas");
}

}  // namespace slidesaver::authoring
