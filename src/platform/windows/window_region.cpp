/*
 * Builds a window region by subtracting each hole from the client rectangle, then hands it to the
 * window. Ownership decides the cleanup: cutout_region frees its partial result on failure, and
 * apply_cutout frees the region only if SetWindowRgn refuses it.
 */
#include "platform/windows/window_region.hpp"

#include <cstdint>
#include <limits>

namespace quorin::platform::windows {

namespace {

LONG saturate(std::int64_t value) {
  constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
  return static_cast<LONG>(value < low ? low : value > high ? high : value);
}

}  // namespace

HRGN cutout_region(const RECT& client, const std::vector<DeviceRect>& holes) {
  HRGN region = ::CreateRectRgn(client.left, client.top, client.right, client.bottom);
  if (!region) return nullptr;
  for (const auto& hole : holes) {
    // Clipped to the client rectangle first: what lies outside removes nothing, and GDI need not
    // take coordinates near the 32-bit limits.
    const LONG left = hole.x > client.left ? hole.x : client.left;
    const LONG top = hole.y > client.top ? hole.y : client.top;
    // Added in 64 bits, since x 2147483000 plus width 1000 would overflow 32; the sum saturates to
    // 2147483647.
    const LONG far_right = saturate(std::int64_t{hole.x} + hole.width);
    const LONG far_bottom = saturate(std::int64_t{hole.y} + hole.height);
    const LONG right = far_right < client.right ? far_right : client.right;
    const LONG bottom = far_bottom < client.bottom ? far_bottom : client.bottom;
    // Skips holes that are empty, of negative size or wholly outside. With a client width of 800,
    // x -20 and width 50 leave 0 to 30.
    if (right <= left || bottom <= top) continue;
    HRGN cut = ::CreateRectRgn(left, top, right, bottom);
    const bool ok = cut && ::CombineRgn(region, region, cut, RGN_DIFF) != ERROR;
    // CombineRgn has put the result in `region`, so the piece is freed each round.
    if (cut) ::DeleteObject(cut);
    if (!ok) {
      ::DeleteObject(region);
      return nullptr;
    }
  }
  return region;
}

bool apply_cutout(HWND host, HWND main_window, const std::vector<DeviceRect>& holes) {
  if (!host || !main_window || ::GetParent(host) != main_window) return false;
  // A null region makes the whole window visible and clickable again.
  if (holes.empty()) return ::SetWindowRgn(host, nullptr, TRUE) != 0;
  RECT client{};
  if (!::GetClientRect(host, &client) || client.right <= 0 || client.bottom <= 0) return false;
  HRGN region = cutout_region(RECT{0, 0, client.right, client.bottom}, holes);
  if (!region) return false;
  if (!::SetWindowRgn(host, region, TRUE)) {
    ::DeleteObject(region);
    return false;
  }
  return true;
}

}  // namespace quorin::platform::windows
