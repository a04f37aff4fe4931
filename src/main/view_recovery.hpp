#pragma once
// What the main window does when the process rendering its ERP page dies (a crash, a kill, the
// kernel reclaiming memory): load the page again so the page and its bridge come back, unless the
// page keeps taking its process down. Platform-free; the shell calls it on the UI thread.
#include "platform/web_view.hpp"
#include "runtime/restart_budget.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorin {

class MainViewRecovery {
 public:
  using Log = std::function<void(const std::string&)>;

  MainViewRecovery(std::string start_url, Log log) : start_url_(std::move(start_url)), log_(std::move(log)) {}

  // The address to load again: the page the view showed when it is an ERP document that can be
  // fetched again, else the start address. Nothing once three crashes fell within a minute.
  std::optional<std::string> on_terminated(platform::ProcessTermination reason,
                                           const std::optional<std::string>& last_url,
                                           runtime::RestartBudget::time_point now);

 private:
  std::string start_url_;
  Log log_;
  runtime::RestartBudget budget_;
};

// The address a dead main view is reloaded with (see on_terminated).
std::string reload_address(const std::optional<std::string>& last_url, std::string_view start_url);

}  // namespace quorin
