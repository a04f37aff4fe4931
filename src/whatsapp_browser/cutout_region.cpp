/*
 * Turns cover rectangles in logical pixels into device-pixel holes, scaling and rounding each edge
 * as a double, saturating it to 32 bits, then subtracting in 64 bits so that the size cannot
 * overflow.
 */
#include "whatsapp_browser/cutout_region.hpp"

#include <cmath>
#include <limits>

namespace quorin::whatsapp_browser {
namespace {

constexpr std::int64_t int32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();

// Edges at both int32 limits differ by 4294967295, which is cut to 2147483647 here.
std::int32_t clamp_to_int32(std::int64_t value) {
  return static_cast<std::int32_t>(value < int32_min ? int32_min : value > int32_max ? int32_max : value);
}

}  // namespace

std::int32_t saturate_to_int32(double value) {
  // NaN fails both range checks below, and casting it or an out-of-range double to an integer is
  // undefined behaviour, so all three tests precede the cast.
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(int32_min)) return static_cast<std::int32_t>(int32_min);
  if (value >= static_cast<double>(int32_max)) return static_cast<std::int32_t>(int32_max);
  return static_cast<std::int32_t>(value);
}

std::optional<std::vector<platform::DeviceRect>> cover_holes(
    double scale_factor, std::span<const commands::CoverRect> covers) {
  if (!std::isfinite(scale_factor) || !(scale_factor > 0)) return std::nullopt;
  std::vector<platform::DeviceRect> holes;
  holes.reserve(covers.size());
  for (const auto& [cx, cy, cw, ch] : covers) {
    const std::int64_t left = saturate_to_int32(std::floor(scale_factor * cx));
    const std::int64_t top = saturate_to_int32(std::floor(scale_factor * cy));
    // The far edge is scaled as a sum, not as a separate width: at scale 1.5, cx 1 and cw 2 give
    // left 1 and right ceil(4.5) = 5, so width 4, where 1.5 * 2 would give only 3.
    const std::int64_t right = saturate_to_int32(std::ceil(scale_factor * (cx + cw)));
    const std::int64_t bottom = saturate_to_int32(std::ceil(scale_factor * (cy + ch)));
    // An inverted or empty rectangle removes nothing.
    holes.push_back({static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                     clamp_to_int32(right > left ? right - left : 0),
                     clamp_to_int32(bottom > top ? bottom - top : 0)});
  }
  return holes;
}

}  // namespace quorin::whatsapp_browser
