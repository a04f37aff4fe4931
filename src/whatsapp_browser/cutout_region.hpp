#pragma once
// The holes cut out of the WhatsApp view so that parts of the ERP page below stay visible and
// clickable. Pure arithmetic: the UI-thread callback feeds it the view's scale factor.
#include "commands/command_args.hpp"
#include "platform/web_view.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorin::whatsapp_browser {

// An integral value as 32 bits: out-of-range values clamp to the nearest limit, NaN becomes 0.
std::int32_t saturate_to_int32(double value);

// Device-pixel holes, relative to the view's top-left corner, for covers given in logical pixels
// relative to the pane. Each hole grows outwards to whole device pixels (floor of the near
// edges, ceil of the far edges), so no sliver of the view is left over a cover. Nothing when
// the scale factor is not a positive finite number (the view has no usable drawing area).
std::optional<std::vector<platform::DeviceRect>> cover_holes(
    double scale_factor, std::span<const commands::CoverRect> covers);

}  // namespace quorin::whatsapp_browser
