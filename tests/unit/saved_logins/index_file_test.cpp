#include "saved_logins/index_file.hpp"
#include "temp_dir.hpp"

#include "platform/file_replace.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <climits>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#ifndef _WIN32
// This binary's own fsync and rename stand in for the C library's, so a test can see the order of
// the calls save_index makes. They forward every call; only a test that asks keeps a record.
namespace {

std::mutex durability_mutex;
std::vector<std::string>* durability_calls = nullptr;

void note_durability_call(std::string call) {
  std::lock_guard lock(durability_mutex);
  if (durability_calls) durability_calls->push_back(std::move(call));
}

std::string path_of_descriptor(int fd) {
  char target[PATH_MAX];
  const auto link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  return n < 0 ? "fd " + std::to_string(fd) : std::string(target, static_cast<std::size_t>(n));
}

}  // namespace

extern "C" int fsync(int fd) {
  static const auto next = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
  note_durability_call("fsync " + path_of_descriptor(fd));
  return next(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  static const auto next = reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "rename"));
  note_durability_call(std::string("rename ") + from + " " + to);
  return next(from, to);
}

#endif  // _WIN32

namespace quorin::saved_logins {
namespace {

using testing::read_file;
using testing::write_file;

class IndexFile : public ::testing::Test {
 protected:
  testing::TempDir temp_;
  std::filesystem::path index_ = temp_.path() / "data" / std::string(index_file_name);
};

TEST_F(IndexFile, MissingFileIsAnEmptyList) { EXPECT_EQ(load_index(index_), AccountList{}); }

TEST_F(IndexFile, AcceptsAnyArrayOfStringsUnchanged) {
  struct Case {
    const char* content;
    AccountList accounts;
  };
  const std::vector<Case> cases = {
      {"[]", {}},
      {" \t\r\n[ ] \n", {}},
      {R"(["b@x.com","a@x.com"])", {"b@x.com", "a@x.com"}},              // order kept
      {R"(["a@x.com","a@x.com"])", {"a@x.com", "a@x.com"}},              // duplicates kept
      {R"([" Foo@X.COM ","not an address"])", {" Foo@X.COM ", "not an address"}},  // not normalised
      {"[\"\\u00fc@x.de\",\"\\/@x\"]", {"\u00fc@x.de", "/@x"}},
      {"[\"\"]", {""}},
  };
  for (const auto& c : cases) {
    write_file(index_, c.content);
    EXPECT_EQ(load_index(index_), c.accounts) << c.content;
  }
}

TEST_F(IndexFile, RejectsAnythingElse) {
  const std::vector<std::string> contents = {
      "",
      "   ",
      "{}",
      "\"a@x.com\"",
      "null",
      "[1]",
      R"(["a@x.com",null])",
      R"([["a@x.com"]])",
      R"(["a@x.com"] x)",
      R"(["a@x.com"][])",
      "[\"a@x.com\"",
      "\xef\xbb\xbf[]",       // byte-order mark is not JSON white space
      "\f[]",                 // nor is a form feed
      "[\"\xff\"]",           // not UTF-8
      "// comment\n[]",
  };
  for (const auto& content : contents) {
    write_file(index_, content);
    EXPECT_EQ(load_index(index_), std::nullopt) << content;
  }
}

TEST_F(IndexFile, UnreadableIndexIsAFailureNotAnEmptyList) {
  std::filesystem::create_directories(index_);  // a directory where the file should be
  EXPECT_EQ(load_index(index_), std::nullopt);
}

TEST_F(IndexFile, SavesCompactlyCreatingMissingDirectories) {
  const auto nested = temp_.path() / "a" / "b" / std::string(index_file_name);
  ASSERT_TRUE(save_index(nested, {"a@x.com", "q\"uote@x.com"}));
  EXPECT_EQ(read_file(nested), R"(["a@x.com","q\"uote@x.com"])");
  ASSERT_TRUE(save_index(nested, {}));
  EXPECT_EQ(read_file(nested), "[]");
}

TEST_F(IndexFile, ReplacesThroughAPidNamedTemporaryFile) {
  EXPECT_EQ(temporary_index_path(index_).filename(),
            "saved-login-accounts." + std::to_string(platform::current_process_id()) + ".tmp");
  EXPECT_EQ(temporary_index_path(index_).parent_path(), index_.parent_path());

  write_file(index_, R"(["old@x.com"])");
  const auto before = testing::file_identity(index_);
  ASSERT_NE(before, 0u);
  ASSERT_TRUE(save_index(index_, {"new@x.com"}));
  const auto after = testing::file_identity(index_);
  ASSERT_NE(after, 0u);
  EXPECT_NE(before, after) << "edited in place instead of replaced";
  EXPECT_EQ(read_file(index_), R"(["new@x.com"])");
  EXPECT_FALSE(std::filesystem::exists(temporary_index_path(index_)));
}

// POSIX only: it watches fsync and rename. On Windows the file is flushed with FlushFileBuffers
// and renamed with MOVEFILE_WRITE_THROUGH, one call that returns once the rename is on disk.
#ifndef _WIN32
TEST_F(IndexFile, FlushesTheFileBeforeTheRenameAndTheDirectoryAfterIt) {
  write_file(index_, R"(["old@x.com"])");
  const auto directory = std::filesystem::canonical(index_.parent_path());
  const auto temporary = (directory / temporary_index_path(index_).filename()).string();
  std::vector<std::string> calls;
  {
    std::lock_guard lock(durability_mutex);
    durability_calls = &calls;
  }
  const bool saved = save_index(index_, {"new@x.com"});
  {
    std::lock_guard lock(durability_mutex);
    durability_calls = nullptr;
  }
  ASSERT_TRUE(saved);
  EXPECT_EQ(calls, (std::vector<std::string>{"fsync " + temporary,
                                             "rename " + temporary_index_path(index_).string() + " " + index_.string(),
                                             "fsync " + directory.string()}));
}

#endif  // _WIN32

TEST_F(IndexFile, FailedSaveLeavesTheOldIndex) {
  write_file(index_, R"(["old@x.com"])");
  // The temporary file cannot be created.
  std::filesystem::create_directories(temporary_index_path(index_));
  EXPECT_FALSE(save_index(index_, {"new@x.com"}));
  EXPECT_EQ(read_file(index_), R"(["old@x.com"])");
  std::filesystem::remove(temporary_index_path(index_));

  // The rename fails (a directory stands where the index goes); the temporary file is removed.
  const auto blocked = temp_.path() / "blocked" / std::string(index_file_name);
  std::filesystem::create_directories(blocked / "occupied");
  EXPECT_FALSE(save_index(blocked, {"new@x.com"}));
  EXPECT_FALSE(std::filesystem::exists(temporary_index_path(blocked)));

  // The directory cannot be created.
  write_file(temp_.path() / "plain-file", "x");
  EXPECT_FALSE(save_index(temp_.path() / "plain-file" / std::string(index_file_name), {"a@x.com"}));
}

}  // namespace
}  // namespace quorin::saved_logins
