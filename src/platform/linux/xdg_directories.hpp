#pragma once
#include "platform/web_view.hpp"

#include <string>

namespace quorin::platform {

// The local data directory: the user's XDG data directory joined with the application identifier.
class XdgDataDirectories final : public DataDirectories {
 public:
  explicit XdgDataDirectories(std::string identifier);
  std::filesystem::path local_data_directory() const override;

 private:
  std::filesystem::path directory_;
};

}  // namespace quorin::platform
