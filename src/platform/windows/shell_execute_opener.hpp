#pragma once
#include "platform/web_view.hpp"

#include <functional>
#include <string>

namespace quorin::platform::windows {

// Opens https and mailto URLs with the user's default handler: a shell execute request with no
// verb, parameters or working directory, shown normally. The outcome is ignored.
class ShellExecuteOpener final : public ExternalOpener {
 public:
  using Launch = std::function<void(const std::wstring& url)>;
  // `launch` replaces the ShellExecuteW call (tests).
  explicit ShellExecuteOpener(Launch launch = {});
  void open(const std::string& url) override;

 private:
  Launch launch_;
};

}  // namespace quorin::platform::windows
