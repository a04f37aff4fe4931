#include "platform/gtk/zoom_steps.hpp"

#include <array>

namespace quorin::platform::gtk {

namespace {

constexpr std::array steps{0.25, 1.0 / 3, 0.5,  2.0 / 3, 0.75, 0.8, 0.9, 1.0, 1.1,
                           1.25, 1.5,     1.75, 2.0,     2.5,  3.0, 4.0, 5.0};
// Levels read back from the engine are floats.
constexpr double tolerance = 1e-3;

}  // namespace

double zoom_in(double level) {
  for (const double step : steps)
    if (step > level + tolerance) return step;
  return steps.back();
}

double zoom_out(double level) {
  for (auto it = steps.rbegin(); it != steps.rend(); ++it)
    if (*it < level - tolerance) return *it;
  return steps.front();
}

}  // namespace quorin::platform::gtk
