#pragma once
#include "platform/web_view.hpp"

namespace quorin::platform {

// Opens URLs with the desktop's default handler for their scheme (GIO's MIME associations).
class DefaultHandlerOpener final : public ExternalOpener {
 public:
  void open(const std::string& url) override;
};

}  // namespace quorin::platform
