// Drives the GTK shell's child-view API in the sandbox (a test program, not the product): opens
// an ERP page, lays a WhatsApp view over it, cuts a hole, clicks and takes a picture with the X
// tools, and prints what it saw as "PROBE <key> <value>" lines.
#include "platform/gtk/application.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>

using namespace quorin::platform;
using namespace std::chrono_literals;

namespace {

std::mutex out_mutex;
void say(const std::string& key, const std::string& value) {
  std::lock_guard lock(out_mutex);
  std::cout << "PROBE " << key << ' ' << value << std::endl;
}

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

template <class T>
T on_ui(Shell& shell, std::function<T()> f) {
  std::promise<T> done;
  shell.run_on_ui([&] { done.set_value(f()); });
  return done.get_future().get();
}

}  // namespace

int main() {
  auto built = gtk::create_application("vi.dedoziriz.uruzoza.probe");
  if (auto* error = std::get_if<std::string>(&built)) {
    std::cerr << *error << std::endl;
    return 1;
  }
  auto app = std::move(std::get<std::unique_ptr<gtk::Application>>(built));
  Shell& shell = app->shell();
  const std::string home = std::getenv("HOME");
  std::promise<void> loaded;
  std::once_flag loaded_once;
  std::thread driver;

  auto failed = app->run([&]() -> std::optional<std::string> {
    gtk::MainWindowSettings s;
    s.label = "main";
    s.start_url = "https://erp.quorin.example/cutout";
    s.title = "probe";
    s.width = 1000;
    s.height = 700;
    s.min_width = 400;
    s.min_height = 300;
    s.browser_data_directory = home + "/probe/main";
    s.page_origin = "https://erp.quorin.example";
    s.navigation_hook = [](const std::string&, bool) { return true; };
    s.new_window_hook = [](const std::string&, bool) { return false; };
    s.download_hook = [](const std::string&) { return false; };
    s.call_handler = [](gtk::PageCall, gtk::PageReply reply) { reply(true, "null"); };
    if (auto error = app->open_main_window(std::move(s))) return error;

    ChildWebViewOptions child;
    child.label = "quorin-whatsapp-web";
    child.parent_label = "main";
    child.start_url = "https://web.whatsapp.com/";
    child.top_level_origin = "https://web.whatsapp.com";
    child.profile_directory = home + "/probe/profiles/0123456789abcdef0123456789abcdef";
    child.bounds = {100, 120, 600, 400};
    child.navigation_filter = [](const std::string& url) {
      say("filter", url);
      return url.rfind("https://web.whatsapp.com/", 0) == 0;
    };
    child.new_window_handler = [](const std::string& url) {
      say("new-window", url);
      return true;  // asked, but the shell never opens one
    };
    child.page_load_handler = [&](PageLoadEvent event, const std::string& url) {
      say(event == PageLoadEvent::started ? "load-started" : "load-finished", url);
      if (event == PageLoadEvent::finished) std::call_once(loaded_once, [&] { loaded.set_value(); });
    };
    shell.create_child_web_view(child, [](std::shared_ptr<WebView> view) { say("created", view ? view->label() : "null"); });
    shell.create_child_web_view(child, [](std::shared_ptr<WebView> view) { say("created-twice", view ? "view" : "null"); });

    driver = std::thread([&] {
      if (loaded.get_future().wait_for(30s) != std::future_status::ready) {
        say("error", "child view did not load");
      }
      auto view = shell.find_web_view("quorin-whatsapp-web");
      say("url", view->current_url().value_or("-"));
      say("scale", std::to_string(on_ui<double>(shell, [&] { return view->scale_factor(); })));
      const auto bounds = on_ui<DeviceRect>(shell, [&] { return view->device_bounds(); });
      say("device-bounds", std::to_string(bounds.width) + "x" + std::to_string(bounds.height));

      std::promise<std::optional<std::string>> evaluated, not_string;
      view->evaluate("JSON.stringify({ title: document.title })", [&](auto r) { evaluated.set_value(r); });
      view->evaluate("1 + 1", [&](auto r) { not_string.set_value(r); });
      say("evaluate", evaluated.get_future().get().value_or("nullopt"));
      say("evaluate-number", not_string.get_future().get().value_or("nullopt"));

      // A hole of 200x150 device pixels at (50, 50) inside the view.
      const bool cut = on_ui<bool>(shell, [&] { return view->set_cutout({{50, 50, 200, 150}}); });
      say("cutout", cut ? "true" : "false");
      const std::string shot = home + "/cutout.png";
      // Window at the screen's origin (no window manager): view at (100, 120), hole at (150, 170).
      const auto pixel = [&](int x, int y) {
        return run("convert " + shot + " -format '%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}]' info:");
      };
      // A loaded machine may take a while to paint both views: wait (up to 20 s) for the colours
      // the test expects; whatever shows then is what the test judges.
      for (int attempt = 0; attempt < 40; ++attempt) {
        std::this_thread::sleep_for(500ms);
        run("import -window root " + shot);
        if (pixel(200, 220) == "srgb(255,0,0)" && pixel(500, 420) == "srgb(239,234,226)") break;
      }
      say("pixel-hole", pixel(200, 220));
      say("pixel-view", pixel(500, 420));
      say("pixel-page", pixel(50, 50));
      run("xdotool mousemove 200 220 click 1");
      std::this_thread::sleep_for(500ms);
      run("xdotool mousemove 500 420 click 1");
      std::this_thread::sleep_for(500ms);

      on_ui<bool>(shell, [&] { return view->set_cutout({}); });
      for (int attempt = 0; attempt < 20; ++attempt) {
        std::this_thread::sleep_for(500ms);
        run("import -window root " + shot);
        if (pixel(200, 220) != "srgb(255,0,0)") break;
      }
      say("pixel-hole-closed", pixel(200, 220));

      // Off the origin, http(s) is stopped before the filter is asked; the filter decides the
      // other schemes. Either refusal leaves the page in place.
      view->evaluate("location.href = 'https://other.example/elsewhere'; 'ok'", [](auto) {});
      std::this_thread::sleep_for(1500ms);
      view->evaluate("location.href = 'mailto:someone@other.example'; 'ok'", [](auto) {});
      std::this_thread::sleep_for(1000ms);
      say("url-after-refusal", view->current_url().value_or("-"));

      view->hide();
      view->set_bounds({10, 10, 300, 200});
      view->show();
      std::this_thread::sleep_for(500ms);
      say("device-bounds-after", [&] {
        const auto b = on_ui<DeviceRect>(shell, [&] { return view->device_bounds(); });
        return std::to_string(b.width) + "x" + std::to_string(b.height);
      }());
      view->close();
      say("found-after-close", shell.find_web_view("quorin-whatsapp-web") ? "yes" : "no");
      std::this_thread::sleep_for(300ms);
      say("done", "");
      shell.find_web_view("main")->close();
    });
    return std::nullopt;
  });
  if (driver.joinable()) driver.join();
  if (failed) std::cerr << *failed << std::endl;
  return failed ? 1 : 0;
}
