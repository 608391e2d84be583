/*
 * Keeps the window's size, maximized flag and zoom between runs as one small JSON object. The
 * constructor reads it once, taking each value only if it is usable, and the getters and setters
 * then work on the copy in memory under mu_. A setter forces its value into range and hands the
 * whole state to files_ only when something changed.
 */
#include "app/window_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/json.h"
#include "app/logger.h"

namespace app {

namespace {

// Sizes a window can sensibly take; anything else is a damaged file.
constexpr int kMinSide = 200;
constexpr int kMaxSide = 16384;

// A number with an exponent, such as 1e9, parses as a float and so is refused before the range
// check.
std::optional<int> side(const Json& file, const char* key) {
  auto it = file.find(key);
  if (it == file.end() || !it->is_number_integer()) return std::nullopt;
  const auto value = it->get<std::int64_t>();
  if (value < kMinSide || value > kMaxSide) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

// Each field is taken by itself, so a bad width does not cost the zoom.
WindowState::WindowState(StateFiles& files) : files_(files) {
  auto text = files_.load(kFileName);
  if (!text) {
    logLine(fmt::format("Ignoring the window's state: {}", text.error().message));
    return;
  }
  if (text->empty()) return;
  const Json file = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!file.is_object()) {
    logLine(fmt::format("Ignoring the window's state: {} is not a JSON object", kFileName));
    return;
  }
  if (auto width = side(file, "width")) geometry_.width = *width;
  if (auto height = side(file, "height")) geometry_.height = *height;
  if (auto it = file.find("maximized"); it != file.end() && it->is_boolean()) {
    geometry_.maximized = it->get<bool>();
  }
  if (auto it = file.find("zoom"); it != file.end() && it->is_number()) {
    const double zoom = it->get<double>();
    if (std::isfinite(zoom) && zoom >= kMinZoom && zoom <= kMaxZoom) zoom_ = zoom;
  }
}

WindowGeometry WindowState::geometry() {
  std::lock_guard lock(mu_);
  return geometry_;
}

double WindowState::zoom() {
  std::lock_guard lock(mu_);
  return zoom_;
}

void WindowState::setGeometry(WindowGeometry geometry) {
  std::lock_guard lock(mu_);
  geometry.width = std::clamp(geometry.width, kMinSide, kMaxSide);
  geometry.height = std::clamp(geometry.height, kMinSide, kMaxSide);
  // Compared after clamping: asking for width 50 twice means 200 both times and saves at most
  // once.
  if (geometry.width == geometry_.width && geometry.height == geometry_.height &&
      geometry.maximized == geometry_.maximized) {
    return;
  }
  geometry_ = geometry;
  save();
}

void WindowState::setZoom(double zoom) {
  std::lock_guard lock(mu_);
  // std::clamp would let a NaN through.
  if (!std::isfinite(zoom)) return;
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  if (zoom == zoom_) return;
  zoom_ = zoom;
  save();
}

// Takes no lock itself: the calling setter holds mu_.
void WindowState::save() {
  const Json file = {{"width", geometry_.width},
                     {"height", geometry_.height},
                     {"maximized", geometry_.maximized},
                     {"zoom", zoom_}};
  files_.save(kFileName, file.dump());
}

}  // namespace app
