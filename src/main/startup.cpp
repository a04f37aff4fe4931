/*
 * Brings the application up, runs its event loop and ends the process. run_application finds the
 * installed files, then creates the shell and the runtime; setup, called through the loop, runs
 * the hooks, builds the registry and the window policy, and opens the main window with callbacks
 * into both. Those callbacks hold plain pointers to objects owned by run_application, which leaves
 * through _Exit once the loop has run and so never destroys them. Failures before the loop and
 * failures of the setup step are reported with different texts, but both give status 1.
 */
#include "main/startup.hpp"

#include "main/init_script.hpp"
#include "main/installed_files.hpp"
#include "main/view_recovery.hpp"
#include "main/window_policy.hpp"
#include "platform/gtk/app_icon.hpp"
#include "platform/gtk/application.hpp"
#include "platform/linux/default_handler.hpp"
#include "platform/linux/xdg_directories.hpp"
#include "platform/program_directory.hpp"
#include "quorin/build_config.hpp"
#include "quorin_scripts/scripts.hpp"
#include "url/url.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

namespace quorin {

namespace {

constexpr int main_width = 1320;
constexpr int main_height = 860;
constexpr int main_min_width = 760;
constexpr int main_min_height = 540;

// Returns the exit status as well, so a caller can report and leave in one statement.
int report_startup_failure(std::string_view error) {
  std::cerr << startup_failure_message << ": " << error << std::endl;
  return 1;
}

// The setup step; the first failure ends it with that error.
std::optional<std::string> setup(SetupHooks& hooks, AppServices& services, platform::gtk::Application& app,
                                 std::unique_ptr<commands::CommandRegistry>& registry,
                                 std::unique_ptr<MainWindowPolicy>& policy, const InstalledFiles& files) {
  // 1. The pane state; its creation may fail.
  if (hooks.create_pane_state) {
    if (auto error = hooks.create_pane_state(services)) return error;
  }
  // 2. Register the pane state, then the saved-login lock.
  if (hooks.register_managed_state) hooks.register_managed_state(services);
  // The bodies are moved out of `services` here, so anything installed there later would not reach
  // the registry.
  registry = std::make_unique<commands::CommandRegistry>(services.runtime, std::move(services.bodies));

  // 3. The start address.
  const std::string start_text = std::string(build::erp_origin) + "/";
  const auto start = url::parse(start_text);
  if (!start) return "invalid start address: " + start_text;

  // 4. The initialization script.
  std::string init_script = compose_init_script(scripts::bridge_js, build::version);

  // 5. The main window.
  auto release = [&runtime = services.runtime, task = services.release_pane] {
    // `task` is a copy of release_pane made at this point, so the hook must have set it already;
    // if it was left empty, leaving the page releases nothing.
    if (!task) return;
    runtime.spawn([task]() -> asio::awaitable<void> {
      try {
        co_await task();
      } catch (...) {
        // Background work ignores its own errors.
      }
    });
  };
  policy = std::make_unique<MainWindowPolicy>(services.opener, std::move(release));

  platform::gtk::use_application_icon(files.icon_theme_directory, std::string(build::identifier));
  platform::gtk::MainWindowSettings window;
  window.label = "main";
  window.start_url = start->href();
  window.title = std::string(build::product_name);
  window.width = main_width;
  window.height = main_height;
  window.min_width = main_min_width;
  window.min_height = main_min_height;
  window.browser_data_directory = services.directories.local_data_directory() / "browser";
  window.page_origin = std::string(build::erp_origin);
  window.init_scripts.push_back(std::move(init_script));
  // The window callbacks take raw pointers, so the policy and the registry must exist before this
  // point and must not be replaced while the window can still call them.
  window.navigation_hook = [p = policy.get()](const std::string& u, bool gesture) {
    return p->allow_navigation(u, gesture);
  };
  window.committed_hook = [p = policy.get()](const std::string& u) { p->document_committed(u); };
  window.new_window_hook = [p = policy.get()](const std::string& u, bool gesture) {
    // Any decision other than open_window becomes false for the window.
    return p->new_window(u, gesture) == NewWindowDecision::open_window;
  };
  window.download_hook = [p = policy.get()](const std::string& u) { return p->allow_download(u); };
  window.call_handler = [r = registry.get()](platform::gtk::PageCall call, platform::gtk::PageReply reply) {
    commands::Invocation invocation;
    invocation.command = std::move(call.command);
    invocation.context.caller = std::move(call.caller);
    if (call.bytes_payload) {
      // Only the flag is passed on, not the bytes.
      invocation.args.bytes_payload = true;
    } else if (call.args_json) {
      // Parsing without exceptions yields a discarded value for malformed text. It is replaced by
      // an empty object, so {"email": is decoded as if the page had sent {}.
      invocation.args.value = nlohmann::json::parse(*call.args_json, nullptr, false);
      if (invocation.args.value.is_discarded()) invocation.args.value = nlohmann::json::object();
    }
    r->invoke(std::move(invocation), [reply = std::move(reply)](commands::Result result) {
      // The flag tells the page side how to read the text: serialised JSON when true, a plain
      // message when false.
      const bool ok = result.is_ok();
      reply(ok, std::move(result).take_text());
    });
  };
  auto recovery = std::make_shared<MainViewRecovery>(
      start->href(), [](const std::string& line) { std::cerr << "quorin: " << line << std::endl; });
  // The hook shares ownership of the recovery object, so one crash count lasts across repeated
  // terminations. The steady clock keeps a change of the system time from stretching or shrinking
  // the window in which crashes are counted.
  window.process_terminated_hook = [recovery](platform::ProcessTermination reason, std::optional<std::string> last_url) {
    return recovery->on_terminated(reason, last_url, std::chrono::steady_clock::now());
  };
  return app.open_main_window(std::move(window));
}

}  // namespace

std::string setup_failure_report(std::string_view error) { return "setup step failed: " + std::string(error); }

int run_application(SetupHooks hooks) {
  // The program's own files (local page, icon), found beside it or under its install prefix; a
  // plain file lookup, so a broken install says so even without a display.
  const auto program_directory = platform::program_directory();
  if (!program_directory) return report_startup_failure("cannot locate the program's own folder");
  auto found = find_installed_files(*program_directory, build::identifier);
  if (auto* error = std::get_if<std::string>(&found)) return report_startup_failure(*error);
  const auto files = std::get<InstalledFiles>(std::move(found));

  // Build the application: the shell next, since without a display nothing else matters.
  auto built = platform::gtk::create_application(std::string(build::identifier));
  if (auto* error = std::get_if<std::string>(&built)) return report_startup_failure(*error);
  auto app = std::move(std::get<std::unique_ptr<platform::gtk::Application>>(built));

  std::unique_ptr<runtime::Runtime> runtime;
  // The runtime's constructor reports failure by throwing; it is turned into the same fatal report
  // as the other early failures.
  try {
    runtime = std::make_unique<runtime::Runtime>();
  } catch (const std::exception& e) {
    return report_startup_failure(e.what());
  }
  platform::DefaultHandlerOpener opener;
  platform::XdgDataDirectories directories{std::string(build::identifier)};
  // Holds references to the objects above, so it has to come after them. The two empty members are
  // filled by the hooks during setup.
  AppServices services{*runtime, app->shell(), opener, directories, {}, {}};
  // Owned here and only filled by setup, because the window's callbacks go on using them after
  // setup has returned.
  std::unique_ptr<commands::CommandRegistry> registry;
  std::unique_ptr<MainWindowPolicy> policy;

  const auto failed = app->run([&]() -> std::optional<std::string> {
    try {
      return setup(hooks, services, *app, registry, policy, files);
    } catch (const std::exception& e) {
      // An exception becomes an ordinary setup error, so it does not unwind through the toolkit's
      // event loop.
      return std::string(e.what());
    }
  });
  const int status = failed ? 1 : 0;
  if (failed) std::cerr << setup_failure_report(*failed) << std::endl;
  // Nothing is saved at exit, and a pending lease timer or command must not keep the process
  // alive after its window closed; the browser data lives in WebKit's own processes.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace quorin
