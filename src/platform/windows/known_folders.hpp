#pragma once
#include "platform/web_view.hpp"

#include <string>

namespace quorin::platform::windows {

// The local data directory: the user's LocalAppData known folder joined with the application
// identifier. Empty when the folder cannot be resolved.
class KnownFolderDataDirectories final : public DataDirectories {
 public:
  explicit KnownFolderDataDirectories(std::string identifier);
  std::filesystem::path local_data_directory() const override;

 private:
  std::filesystem::path directory_;
};

}  // namespace quorin::platform::windows
