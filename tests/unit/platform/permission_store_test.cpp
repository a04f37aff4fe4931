#include "platform/gtk/permission_store.hpp"

#include <gtest/gtest.h>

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
    dir_ = std::filesystem::temp_directory_path() /
           ("quorin-permissions-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path file() const { return dir_ / "profile" / "site-permissions"; }
  std::string contents() const {
    std::ifstream in(file());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::filesystem::path dir_;
};

TEST_F(PermissionStoreTest, AnswersArePerOriginAndPermissionAndReplaceEarlierOnes) {
  const PermissionStore store(file());
  EXPECT_EQ(store.answer("https://web.whatsapp.com", SitePermission::microphone), std::nullopt);

  ASSERT_TRUE(store.remember("https://web.whatsapp.com", SitePermission::microphone, true));
  ASSERT_TRUE(store.remember("https://web.whatsapp.com", SitePermission::notifications, false));
  ASSERT_TRUE(store.remember("https://other.example", SitePermission::microphone, false));
  EXPECT_EQ(store.answer("https://web.whatsapp.com", SitePermission::microphone), true);
  EXPECT_EQ(store.answer("https://web.whatsapp.com", SitePermission::notifications), false);
  EXPECT_EQ(store.answer("https://web.whatsapp.com", SitePermission::camera), std::nullopt);
  EXPECT_EQ(store.answer("https://other.example", SitePermission::microphone), false);
  EXPECT_EQ(store.answer("https://web.whatsapp.com:8443", SitePermission::microphone), std::nullopt);
  using Answers = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(store.answers(SitePermission::microphone),
            (Answers{{"https://other.example", false}, {"https://web.whatsapp.com", true}}));
  EXPECT_EQ(store.answers(SitePermission::camera), Answers{});

  ASSERT_TRUE(store.remember("https://web.whatsapp.com", SitePermission::microphone, false));
  EXPECT_EQ(store.answer("https://web.whatsapp.com", SitePermission::microphone), false);
  // The latest answer first, the others in their order.
  EXPECT_EQ(contents(),
            "block microphone https://web.whatsapp.com\n"
            "block microphone https://other.example\n"
            "block notifications https://web.whatsapp.com\n");
  EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp"));
}

TEST_F(PermissionStoreTest, ForeignLinesAreDroppedAndOriginsWithSpacesNeverStored) {
  std::filesystem::create_directories(file().parent_path());
  std::ofstream(file()) << "allow microphone https://a.example extra\nmaybe camera https://a.example\n"
                           "allow camera https://a.example\n\n";
  const PermissionStore store(file());
  EXPECT_EQ(store.answer("https://a.example", SitePermission::microphone), std::nullopt);
  EXPECT_EQ(store.answer("https://a.example", SitePermission::camera), true);

  EXPECT_FALSE(
      store.remember("https://a.example\nallow camera https://b.example", SitePermission::microphone, true));
  EXPECT_FALSE(store.remember("", SitePermission::microphone, true));
  EXPECT_EQ(store.answer("https://b.example", SitePermission::camera), std::nullopt);

  ASSERT_TRUE(store.remember("https://b.example", SitePermission::notifications, true));
  EXPECT_EQ(contents(), "allow notifications https://b.example\nallow camera https://a.example\n");
}

}  // namespace
