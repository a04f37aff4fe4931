/*
 * Runs PermissionStore against a real file in a temporary directory, checking both what a store
 * answers in memory and the exact bytes it leaves on disk. Most checks follow one path: construct
 * a store, which reads the file, call remember, then compare answer with contents(). The later
 * tests put something unusable at the file's path, either before the store is built or after it
 * has read the file, and require that the earlier data survives and no ".tmp" file remains.
 */
#include "platform/gtk/permission_store.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using quorin::platform::gtk::PermissionStore;
using quorin::platform::gtk::SitePermission;

class PermissionStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps test processes running at the same time out of each other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("quorin-permissions-" + std::to_string(std::random_device{}()));
    // Only dir_ is made here. The "profile" directory that file() points into does not exist yet,
    // so the first successful remember also proves that the store creates missing parents.
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path file() const { return dir_ / "profile" / "site-permissions"; }
  // A missing file reads as an empty string, so a test that cares about the difference has to
  // check exists() as well.
  std::string contents() const {
    std::ifstream in(file());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::filesystem::path dir_;
};

TEST_F(PermissionStoreTest, AnswersArePerOriginAndPermissionAndReplaceEarlierOnes) {
  PermissionStore store(file());
  EXPECT_EQ(store.answer("https://web.whatsapp.com", SitePermission::microphone), std::nullopt);

  ASSERT_TRUE(store.remember("https://web.whatsapp.com", SitePermission::microphone, true));
  ASSERT_TRUE(store.remember("https://web.whatsapp.com", SitePermission::notifications, false));
  ASSERT_TRUE(store.remember("https://other.example", SitePermission::microphone, false));
  EXPECT_EQ(store.answer("https://web.whatsapp.com", SitePermission::microphone), true);
  EXPECT_EQ(store.answer("https://web.whatsapp.com", SitePermission::notifications), false);
  EXPECT_EQ(store.answer("https://web.whatsapp.com", SitePermission::camera), std::nullopt);
  EXPECT_EQ(store.answer("https://other.example", SitePermission::microphone), false);
  // The port is part of the origin: an answer given for the default port says nothing about 8443.
  EXPECT_EQ(store.answer("https://web.whatsapp.com:8443", SitePermission::microphone), std::nullopt);
  using Answers = std::vector<std::pair<std::string, bool>>;
  // Only microphone answers are listed, each with its origin. The one remembered last,
  // other.example, comes first.
  EXPECT_EQ(store.answers(SitePermission::microphone),
            (Answers{{"https://other.example", false}, {"https://web.whatsapp.com", true}}));
  EXPECT_EQ(store.answers(SitePermission::camera), Answers{});

  // Changing an answer must remove the old "allow microphone" line as well as add the new one. The
  // changed answer moves from last place to first in the file.
  ASSERT_TRUE(store.remember("https://web.whatsapp.com", SitePermission::microphone, false));
  EXPECT_EQ(store.answer("https://web.whatsapp.com", SitePermission::microphone), false);
  // The latest answer first, the others in their order.
  const std::string expected =
      "block microphone https://web.whatsapp.com\n"
      "block microphone https://other.example\n"
      "block notifications https://web.whatsapp.com\n";
  EXPECT_EQ(contents(), expected);
  EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp"));

  // Another store of the same profile reads what this one wrote, unknown permissions kept.
  std::ofstream(file(), std::ios::app | std::ios::binary) << "allow geolocation https://other.example\n\n";
  PermissionStore again(file());
  EXPECT_EQ(again.answer("https://other.example", SitePermission::microphone), false);
  // This remember rewrites the whole file, so it shows what survives a rewrite: the geolocation
  // line, which has no SitePermission used here, stays at the end, while the blank line after it
  // is dropped.
  ASSERT_TRUE(again.remember("https://b.example", SitePermission::camera, true));
  EXPECT_EQ(contents(),
            "allow camera https://b.example\n" + expected + "allow geolocation https://other.example\n");
}

TEST_F(PermissionStoreTest, OriginsThatCouldBreakALineAreNeverStored) {
  PermissionStore store(file());
  // The format is one answer per line with spaces between the fields. If the first origin were
  // written as it stands, its newline would add a second line granting the camera to b.example.
  for (const std::string& origin :
       {std::string("https://a.example\nallow camera https://b.example"), std::string(""),
        std::string("https://a .example"), std::string("https://a\t.example"),
        std::string("https://a\x7f.example"), std::string("https://a\r")}) {
    // A refused origin is not kept in memory either, unlike an answer that merely could not be
    // saved.
    EXPECT_FALSE(store.remember(origin, SitePermission::microphone, true)) << origin;
    EXPECT_EQ(store.answer(origin, SitePermission::microphone), std::nullopt) << origin;
  }
  EXPECT_FALSE(std::filesystem::exists(file()));
}

// A file this store cannot read, or one with a line that is not an answer, may hold answers it
// does not understand: it is asked again and the file is left exactly as it is.
TEST_F(PermissionStoreTest, AStoreItCannotReadIsNeverWrittenOver) {
  // The first line is well formed and only the second has a field too many. One bad line
  // disqualifies the whole file, so even the camera answer for a.example is not used below.
  const std::string foreign = "allow camera https://a.example\nallow microphone https://a.example extra\n";
  const std::vector<std::string> unparsable = {
      foreign,
      "maybe camera https://a.example\n",
      "allow camera\n",
      "allow  camera https://a.example\n",
      "allow camera https://a.example \n",
  };
  for (const auto& text : unparsable) {
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::trunc | std::ios::binary) << text;
    ::testing::internal::CaptureStderr();
    // The capture surrounds the constructor alone, so the warning has to come from reading the
    // file there and not from a later call.
    PermissionStore store(file());
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(store.answer("https://a.example", SitePermission::camera), std::nullopt) << text;
    // False means the answer did not reach the disk, not that it was dropped: the next lookup
    // still finds it in memory.
    EXPECT_FALSE(store.remember("https://b.example", SitePermission::camera, true)) << text;
    // Kept for this run all the same.
    EXPECT_EQ(store.answer("https://b.example", SitePermission::camera), true) << text;
    EXPECT_EQ(contents(), text);
    EXPECT_NE(log.find("could not be read"), std::string::npos) << log;
    // The warning must not reveal which sites the user has answered for.
    EXPECT_EQ(log.find("a.example"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  }

  // A directory in the file's place cannot be read either; it stays.
  std::filesystem::remove(file());
  // The inner directory makes the obstacle non-empty, and its survival shows that the store did
  // not clear the path to make room.
  std::filesystem::create_directories(file() / "inside");
  ::testing::internal::CaptureStderr();
  PermissionStore store(file());
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(store.remember("https://b.example", SitePermission::camera, true));
  EXPECT_TRUE(std::filesystem::is_directory(file() / "inside"));
  EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp"));
}

TEST_F(PermissionStoreTest, FailedWritesLeaveTheOldFileAndNoTemporary) {
  PermissionStore store(file());
  ASSERT_TRUE(store.remember("https://a.example", SitePermission::camera, true));
  const std::string before = contents();

  // The rename fails: a non-empty directory takes the file's place after the store was read.
  std::filesystem::rename(file(), dir_ / "saved");
  std::filesystem::create_directories(file() / "inside");
  EXPECT_FALSE(store.remember("https://b.example", SitePermission::camera, true));
  EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp"));
  // Puts the original file back, so that the next failure starts from the same content. The store
  // object stays the same and is not reloaded.
  std::filesystem::remove_all(file());
  std::filesystem::rename(dir_ / "saved", file());

#ifndef _WIN32
  // The write fails half way (the file size limit): the truncated text never takes the file's place.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored, the write returns an error that the store can handle.
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // The new line alone takes 54 bytes, so a limit of 40 stops the write part way. Only the soft
  // limit is lowered, because an unprivileged process could not raise a lowered hard limit again.
  small.rlim_cur = 40;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written =
      store.remember("https://a-much-longer-origin.example", SitePermission::microphone, true);
  // The limit covers the whole process, so it is lifted before any check can fail and write its
  // own output. That is why the result is held in a variable.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(written);
  EXPECT_EQ(contents(), before);
  EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp"));
#endif
}

}  // namespace
