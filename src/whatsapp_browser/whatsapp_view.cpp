#include "whatsapp_browser/whatsapp_view.hpp"

#include "commands/erp_url.hpp"
#include "quorin/build_config.hpp"
#include "whatsapp_browser/cutout_region.hpp"
#include "whatsapp_browser/load_relay.hpp"
#include "whatsapp_browser/one_slot.hpp"
#include "whatsapp_browser/page_guard.hpp"
#include "whatsapp_browser/view_crashes.hpp"
#include "whatsapp_browser/whatsapp_web_url.hpp"

#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

namespace quorin::whatsapp_browser {
namespace {

using commands::Result;

constexpr double min_pane_position = 0;
constexpr double max_pane_position = 16000;
constexpr double min_pane_size = 48;
constexpr double max_pane_size = 16000;
constexpr std::size_t max_covers = 2;
// Layout arithmetic in the page rounds; a cover may overshoot the pane by this much.
constexpr double cover_tolerance = 0.001;

Result fail(std::string_view message) { return Result::fail(std::string(message)); }

bool in_range(std::optional<double> value, double low, double high) {
  // -0 compares equal to 0, so it passes the lower bound.
  return value && std::isfinite(*value) && *value >= low && *value <= high;
}

// The shell reports a failed request by throwing; its text becomes the command's message, and
// catching it here keeps view_lock usable.
template <class Request>
std::optional<std::string> shell_request(Request request) {
  try {
    request();
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

// The caller check of this command: the main window on any ERP page.
bool is_main_on_erp_page(const platform::WebView* caller) {
  if (!caller || caller->label() != main_window_label) return false;
  const auto url = caller->current_url();
  return url && is_erp_url(*url);
}

// The reload of the view command, with view_lock held: `loaded` goes false at once and the view
// stays hidden until the page has loaded and the ERP page shows it again.
std::optional<std::string> reload_view(BrowserPane& pane, const std::shared_ptr<platform::WebView>& view,
                                       const ViewLockGuard&) {
  pane.loaded->store(false);
  (void)pane.crashes->take_stalled();
  if (!view) return std::nullopt;
  return shell_request([&] {
    view->hide();
    view->reload();
  });
}

// The user's reload (F5, Ctrl+R in the view) takes the same way as the command's, under
// view_lock; background work, so failures are ignored.
std::function<void()> user_reload(const ViewDependencies& deps) {
  return [pane = deps.pane, &shell = deps.shell, &runtime = deps.runtime] {
    runtime.spawn([pane, &shell]() -> asio::awaitable<void> {
      const auto guard = co_await pane->view_lock.lock();
      if (!guard) co_return;
      (void)reload_view(*pane, shell.find_web_view(whatsapp_view_label), *guard);
    });
  };
}

// Waits, without holding a thread, until the UI thread has created the view; null on failure.
asio::awaitable<std::shared_ptr<platform::WebView>> create_child_web_view(platform::Shell& shell,
                                                                       platform::ChildWebViewOptions options) {
  using View = std::shared_ptr<platform::WebView>;
  auto channel = std::make_shared<OneSlotChannel<View>>(co_await asio::this_coro::executor, 1);
  {
    auto sender = std::make_shared<OneSlotSender<View>>(channel);
    shell.create_child_web_view(std::move(options), [sender](View view) {
      sender->offer(view ? std::optional<View>(std::move(view)) : std::nullopt);
    });
  }
  auto [error, view] = co_await channel->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  co_return error ? nullptr : view;
}

// Blocking file work, run on the blocking pool.
asio::awaitable<bool> make_profile_directory(std::filesystem::path directory) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  co_return !error && std::filesystem::is_directory(directory, error);
}

struct Created {
  std::shared_ptr<platform::WebView> view;
  std::string failure;
};

asio::awaitable<Created> create_view(const ViewDependencies& deps, const std::string& profile,
                                     platform::LogicalRect pane, const std::shared_ptr<platform::WebView>& main_view) {
  using namespace view_messages;
  // 1. The start URL.
  auto start_url = whatsapp_start_url();
  if (!url::parse(start_url)) co_return Created{nullptr, std::string(invalid_start_url)};

  // 2. The view's rules: WhatsApp Web only, no pop-ups, loads relayed to the ERP page.
  platform::ChildWebViewOptions options;
  options.label = std::string(whatsapp_view_label);
  options.parent_label = std::string(main_window_label);
  options.start_url = std::move(start_url);
  options.bounds = pane;
  options.top_level_origin = std::string(build::whatsapp_origin);
  options.autoplay = true;
  options.navigation_filter = [](const std::string& url) { return is_whatsapp_web_url(url); };
  options.new_window_handler = [](const std::string&) { return false; };
  options.page_load_handler = make_load_relay(main_view, deps.pane->loaded);
  deps.pane->crashes->reset();
  options.process_terminated =
      make_crash_relay(deps.shell, main_view, deps.pane->loaded, deps.pane->crashes, deps.pane->clock());
  options.reload_requested = user_reload(deps);

  // 3. and 4. The profile's own browser data, kept across views and runs.
  std::filesystem::path data_directory;
  try {
    data_directory = deps.directories.local_data_directory();
  } catch (...) {
    data_directory.clear();
  }
  if (data_directory.empty()) co_return Created{nullptr, std::string(no_data_directory)};
  auto profile_directory = data_directory / "whatsapp-profiles" / profile;
  // Bound before the co_await and given a named argument: GCC 12 destroys temporaries passed to
  // a coroutine inside a co_await expression twice.
  auto making = asio::co_spawn(deps.runtime.blocking_executor(), make_profile_directory(profile_directory),
                               asio::use_awaitable);
  const bool made = co_await std::move(making);
  if (!made) co_return Created{nullptr, std::string(no_profile_directory)};

  // 5. and 6.
  options.profile_directory = std::move(profile_directory);
  std::shared_ptr<platform::WebView> view;
  try {
    auto creating = create_child_web_view(deps.shell, std::move(options));
    view = co_await std::move(creating);
  } catch (const std::exception& error) {
    co_return Created{nullptr, error.what()};
  }
  if (!view) co_return Created{nullptr, std::string(creation_failed)};
  co_return Created{std::move(view), {}};
}

}  // namespace

bool valid_pane_rect(const commands::WhatsappViewArgs& args) {
  return in_range(args.x, min_pane_position, max_pane_position) &&
         in_range(args.y, min_pane_position, max_pane_position) &&
         in_range(args.width, min_pane_size, max_pane_size) && in_range(args.height, min_pane_size, max_pane_size);
}

bool valid_covers(std::span<const commands::CoverRect> covers, double pane_width, double pane_height) {
  if (covers.size() > max_covers) return false;
  for (const auto& [x, y, width, height] : covers) {
    for (const double value : {x, y, width, height})
      if (!std::isfinite(value) || value < 0) return false;
    if (x + width > pane_width + cover_tolerance || y + height > pane_height + cover_tolerance) return false;
  }
  return true;
}

std::optional<std::string> place_view(platform::Shell& shell, const std::shared_ptr<platform::WebView>& view,
                                      platform::LogicalRect pane, std::vector<commands::CoverRect> covers,
                                      std::shared_ptr<std::atomic<bool>> loaded) {
  try {
    view->set_bounds(pane);
    // Queued after the bounds, so it runs once they are in place.
    shell.run_on_ui([view, covers = std::move(covers), loaded = std::move(loaded)] {
      try {
        bool cut = false;
        if (covers.empty()) {
          cut = view->set_cutout({});
        } else if (const auto holes = cover_holes(view->scale_factor(), covers)) {
          cut = view->set_cutout(*holes);
        }
        // Never show WhatsApp over a part of the ERP page that must stay visible.
        if (!loaded->load())
          view->hide();
        else if (cut || covers.empty())
          view->show();
        else
          view->hide();
      } catch (...) {
        // Background work on the UI thread: the view keeps its previous region and visibility.
      }
    });
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

asio::awaitable<Result> whatsapp_view(std::shared_ptr<const ViewDependencies> deps, commands::WhatsappViewArgs args,
                                      commands::CallContext context) {
  using namespace view_messages;
  auto& pane = *deps->pane;

  // 1. The main window on an ERP page; the page path matters only further down.
  if (!is_main_on_erp_page(context.caller.get())) co_return fail(no_access);

  // 2. Leaving needs no lease.
  if (args.action == "release") {
    co_await pane.release(deps->shell);
    co_return Result::ok(false);
  }

  // 3. Every other action holds the view lock to its end. Once it is held, later calls may queue
  // for it: their requests then follow this one's.
  const auto view_guard = co_await pane.view_lock.lock();
  if (context.turn) context.turn->pass();
  if (!view_guard) co_return fail(lock_unusable);

  // 4.
  const auto view = deps->shell.find_web_view(whatsapp_view_label);

  // 5. Hiding needs no lease either.
  if (args.action == "hide") {
    if (view) {
      if (auto error = shell_request([&] { view->hide(); })) co_return Result::fail(std::move(*error));
    }
    co_return Result::ok(false);
  }

  // 6.
  const auto profile = pane.current_profile();
  if (!profile || !whatsapp_page_guard(context.caller.get())) co_return fail(not_authorised);

  // 7.
  if (args.action == "show") {
    if (!valid_pane_rect(args)) co_return fail(invalid_pane);
    auto covers = args.covers.value_or(std::vector<commands::CoverRect>{});
    if (!valid_covers(covers, *args.width, *args.height)) co_return fail(invalid_covers);
    const platform::LogicalRect rect{*args.x, *args.y, *args.width, *args.height};
    const bool was_loaded = pane.loaded->load();
    if (view) {
      // A view left unloaded after repeated crashes gets one more try each time the page asks.
      if (pane.crashes->take_stalled()) {
        if (auto error = shell_request([&] { view->reload(); })) co_return Result::fail(std::move(*error));
      }
      if (auto error = place_view(deps->shell, view, rect, std::move(covers), pane.loaded))
        co_return Result::fail(std::move(*error));
      co_return Result::ok(was_loaded);
    }
    auto created = co_await create_view(*deps, *profile, rect, context.caller);
    if (!created.view) co_return Result::fail(std::move(created.failure));
    if (auto error = place_view(deps->shell, created.view, rect, std::move(covers), pane.loaded))
      co_return Result::fail(std::move(*error));
    co_return Result::ok(false);
  }

  // 8.
  if (args.action == "reload") {
    if (auto error = reload_view(pane, view, *view_guard)) co_return Result::fail(std::move(*error));
    co_return Result::ok(false);
  }

  // 9.
  co_return fail(unknown_action);
}

void install_whatsapp_view_command(commands::CommandBodies& bodies, std::shared_ptr<BrowserPane> pane, platform::Shell& shell,
                                   const platform::DataDirectories& directories, runtime::Runtime& runtime) {
  auto deps = std::make_shared<const ViewDependencies>(ViewDependencies{std::move(pane), shell, directories, runtime});
  bodies.whatsapp_view = [deps](commands::WhatsappViewArgs args, commands::CallContext context) {
    return whatsapp_view(deps, std::move(args), std::move(context));
  };
}

}  // namespace quorin::whatsapp_browser
