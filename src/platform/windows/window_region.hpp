#pragma once
// The WhatsApp view's cover cut-out on a Win32 window: the window region is the client rectangle
// minus the holes, so the window below (the ERP page) shows through there and gets the clicks.
// The holes are the device-pixel rectangles the pane computes (relative to the client area).
#include "platform/web_view.hpp"

#include <windows.h>

#include <vector>

namespace quorin::platform::windows {

// The client rectangle minus `holes` (their far edges saturated to 32 bits, then clipped to the
// client rectangle). Null when a GDI call fails. The caller owns the region.
HRGN cutout_region(const RECT& client, const std::vector<DeviceRect>& holes);

// Applies the cut-out to `host`, the window the web runtime draws the view into, after checking
// that it is a child of `main_window`. No holes removes the region. False, with the region left as
// it was, when `host` is null or not a child of `main_window`, its client area is empty or cannot
// be read, or a region call fails. Redraws on success; the window then owns the region.
bool apply_cutout(HWND host, HWND main_window, const std::vector<DeviceRect>& holes);

}  // namespace quorin::platform::windows
