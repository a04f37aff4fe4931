// Kills a process that keeps replacing the index at random moments; every time the index must be
// whole: exactly the old or the new list, never empty, partial or unparsable.
#include "index_contents.hpp"
#include "saved_logins/index_file.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

extern char** environ;

namespace quorin::saved_logins {
namespace {

TEST(IndexCrashConsistency, KilledWriterLeavesTheOldOrTheNewIndex) {
  testing::TempDir temp;
  const auto index = temp.path() / std::string(index_file_name);
  ASSERT_TRUE(save_index(index, testing::short_accounts()));
  const std::string short_text = serialise_index(testing::short_accounts());
  const std::string long_text = serialise_index(testing::long_accounts());

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delay_us(0, 3000);
  std::uniform_int_distribution<int> saves_first(0, 2);
  int changes = 0;
  std::string previous = short_text;
  for (int round = 0; round < 200; ++round) {
    const std::string program = QUORIN_INDEX_WRITER;
    const std::string path = index.string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()), nullptr};
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, ready[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addclose(&actions, ready[0]);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    ASSERT_EQ(spawned, 0);
    // Past start-up and zero to two completed saves, then somewhere inside the next one(s): how
    // long a save takes depends on the disk and the build, so counting them keeps every kill
    // inside the rewrite loop.
    char byte = 0;
    bool started = ::read(ready[0], &byte, 1) == 1;
    for (int saves = saves_first(random); started && saves > 0; --saves) started = ::read(ready[0], &byte, 1) == 1;
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ::close(ready[0]);
    ASSERT_TRUE(started) << "the writer stopped early";
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself in round " << round;

    const auto text = testing::read_file(index);
    ASSERT_TRUE(text.has_value()) << "index missing after round " << round;
    ASSERT_TRUE(*text == short_text || *text == long_text)
        << "round " << round << ": index of " << text->size() << " bytes is neither list";
    ASSERT_TRUE(load_index(index).has_value());
    if (*text != previous) ++changes;
    previous = *text;
    // The killed writer's temporary file stays behind under its own pid; it is never read.
    std::error_code ignored;
    std::filesystem::remove(temp.path() / ("saved-login-accounts." + std::to_string(pid) + ".tmp"), ignored);
  }
  // Kills that all landed before the first rename would prove nothing.
  EXPECT_GT(changes, 10);
}

}  // namespace
}  // namespace quorin::saved_logins
