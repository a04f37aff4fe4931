// Rewrites the saved-login index forever, flipping it between two lists, until it is killed.
// Used by the crash-consistency test; usage: index_writer <index path>
#include "saved_logins/index_file.hpp"

#include <cstdio>

#include "index_contents.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <index path>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path index = argv[1];
  // Tells the test that start-up is over, so its kills land among the rewrites.
  std::fputc('!', stdout);
  std::fflush(stdout);
  // Always writes the list that is not there, so every completed save changes the file.
  for (;;) {
    const auto current = quorin::saved_logins::load_index(index);
    if (!current) return 1;
    const bool is_short = *current == quorin::testing::short_accounts();
    if (!quorin::saved_logins::save_index(index, is_short ? quorin::testing::long_accounts()
                                                          : quorin::testing::short_accounts()))
      return 1;
    std::fputc('.', stdout);  // one completed save
    std::fflush(stdout);
  }
}
