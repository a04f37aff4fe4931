#pragma once
// A count of the key and pointer-button presses the user gives a widget, so that a program's
// focus change can be told from the user's own.
#include <gtk/gtk.h>

#include <cstdint>

namespace quorin::platform::gtk {

// UI thread: counts from now on, seeing every press before the widget's own handlers.
void count_user_presses(GtkWidget* widget);
// UI thread: the presses counted so far; 0 for a widget that is not counted.
std::uint64_t user_presses(GtkWidget* widget);

}  // namespace quorin::platform::gtk
