#pragma once
// Page zoom in the steps browsers use, from 25 % to 500 %. Plain C++ (unit-tested).
namespace quorin::platform::gtk {

inline constexpr double default_zoom = 1.0;

// The next step above or below `level`; a level between steps goes to the nearest one in that
// direction, and the ends stay where they are.
double zoom_in(double level);
double zoom_out(double level);

}  // namespace quorin::platform::gtk
