#include "saved_logins/index_file.hpp"
#include "temp_dir.hpp"

#include "platform/file_replace.hpp"

#include <gtest/gtest.h>


#include <vector>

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
