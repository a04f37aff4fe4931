// The application: the GTK application object, its main windows, the event loop, create_application.
#include "platform/gtk/application.hpp"

#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "platform/gtk/main_window.hpp"
#include "platform/gtk/ui_queue.hpp"

#include <gtk/gtk.h>

#include <utility>

namespace quorin::platform::gtk {

namespace {

class GtkApp final : public Application {
 public:
  // Non-unique means this process is its own primary instance: "activate" fires here and is not
  // forwarded to another running copy.
  explicit GtkApp(const std::string& identifier)
      : app_(gtk_application_new(identifier.c_str(), G_APPLICATION_NON_UNIQUE)), shell_(queue_) {}

  Shell& shell() override { return shell_; }

  std::optional<std::string> open_main_window(MainWindowSettings settings) override {
    auto opened = gtk::open_main_window(app_.get(), shell_, std::move(settings));
    if (auto* error = std::get_if<std::string>(&opened)) return std::move(*error);
    // Kept for the whole run: the signal handlers point into it.
    windows_.push_back(std::get<std::unique_ptr<MainWindow>>(std::move(opened)));
    return std::nullopt;
  }

  std::optional<std::string> run(std::function<std::optional<std::string>()> setup) override {
    struct Activation {
      GtkApp* self;
      std::function<std::optional<std::string>()> setup;
      std::optional<std::string> error;
      bool done = false;
    } activation{this, std::move(setup), std::nullopt};
    g_signal_connect(app_.get(), "activate", G_CALLBACK(+[](GApplication* app, gpointer data) {
                       auto* a = static_cast<Activation*>(data);
                       // "activate" can be emitted more than once. The flag is set before setup
                       // runs, so setup is not entered again even if it causes another activation.
                       if (a->done) return;
                       a->done = true;
                       // Keeps the loop alive through the setup step even before a window exists.
                       g_application_hold(app);
                       a->error = a->setup();
                       g_application_release(app);
                       // With an error the loop ends even if setup has already opened a window.
                       // Without an error, but also without a window, the release above drops the
                       // last hold and the loop ends by itself.
                       if (a->error) g_application_quit(app);
                     }),
                     &activation);
    g_application_run(G_APPLICATION(app_.get()), 0, nullptr);
    return activation.error;
  }

 private:
  // Members are destroyed in reverse order: the windows first, then the shell, then the queue the
  // shell was built on, and the GTK application last.
  Ref<GtkApplication> app_;
  UiQueue queue_;
  GtkShell shell_;
  std::vector<std::unique_ptr<MainWindow>> windows_;
};

}  // namespace

std::variant<std::unique_ptr<Application>, std::string> create_application(const std::string& identifier) {
  // A missing display becomes an error text here, whereas GTK's own initialisation at application
  // start-up would end the process.
  if (!gtk_init_check()) return std::string("cannot open a display");
  // gtk_application_new does not accept a malformed identifier, for example one without a dot, so
  // it is tested before GtkApp is built.
  if (!g_application_id_is_valid(identifier.c_str())) return "invalid application identifier: " + identifier;
  return std::unique_ptr<Application>(std::make_unique<GtkApp>(identifier));
}

}  // namespace quorin::platform::gtk
