// The Secret Service store against a real gnome-keyring-daemon. Run through with_keyring.sh,
// which provides a private session bus and keyring (QUORIN_TEST_KEYRING says which kind).
#include "platform/linux/libsecret_store.hpp"

#include "fake_credential_store.hpp"
#include "quorin/build_config.hpp"
#include "saved_logins/index_file.hpp"
#include "saved_logins/messages.hpp"
#include "saved_logins/saved_login_commands.hpp"
#include "support/fake_platform.hpp"
#include "support/run_sync.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <string>

namespace quorin::platform {
namespace {

using saved_logins::CredentialStatus;

// An unset variable matches no mode, so running the test binary by itself skips the tests instead
// of reaching whatever keyring the session has.
bool keyring_mode(const char* wanted) {
  const char* mode = std::getenv("QUORIN_TEST_KEYRING");
  return mode && std::string(mode) == wanted;
}

// A macro because GTEST_SKIP returns from the function it stands in, and that has to be the test
// body. The mode must be a string literal, since it is pasted onto the message.
#define REQUIRE_KEYRING(mode) \
  if (!keyring_mode(mode)) GTEST_SKIP() << "needs with_keyring.sh " mode

// The items of our service for one account, looked up without our store's code.
int count_items(const std::string& account, std::string* schema_name = nullptr) {
  // The table has no destroy functions: it borrows the strings, which must outlive it and end in a
  // NUL because g_str_hash reads up to one.
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(saved_logins::credential_service.data()));
  g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
  // With a null schema only the two attributes decide, so an item saved under another schema still
  // counts. SECRET_SEARCH_ALL asks for every match instead of the first, which is what lets a
  // duplicate show. No unlock flag is passed, so a locked item is counted and stays locked.
  GList* items = secret_service_search_sync(service, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, nullptr);
  int count = 0;
  for (GList* node = items; node; node = node->next, ++count) {
    if (!schema_name) continue;
    GHashTable* item_attributes = secret_item_get_attributes(SECRET_ITEM(node->data));
    // libsecret keeps the schema's name as this extra attribute of the item. With several items
    // the last one's name is kept; with none, the caller's string stays as it was.
    const char* schema = static_cast<const char*>(g_hash_table_lookup(item_attributes, "xdg:schema"));
    *schema_name = schema ? schema : "";
    g_hash_table_unref(item_attributes);
  }
  // The search hands over both the list and a reference to each item, so both are released.
  g_list_free_full(items, g_object_unref);
  g_object_unref(service);
  g_hash_table_unref(attributes);
  return count;
}

void lock_default_collection() {
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
  ASSERT_NE(service, nullptr);
  SecretCollection* collection =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
  ASSERT_NE(collection, nullptr);
  // The lock call takes a list. g_list_free drops only the node, so the collection needs its own
  // unref below.
  GList* objects = g_list_append(nullptr, collection);
  GError* error = nullptr;
  secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
  ASSERT_EQ(error, nullptr) << error->message;
  g_list_free(objects);
  g_object_unref(collection);
  g_object_unref(service);
}

TEST(LibsecretStore, CreatesReplacesReadsAndDeletes) {
  REQUIRE_KEYRING("unlocked");
  LibsecretStore store{std::string(saved_logins::credential_service)};
  const std::string account = "round.trip@example.com";
  // Outer spaces and non-ASCII characters show any trimming or re-encoding. The second secret has
  // 4096 bytes, the longest password the write command is tested to accept.
  const std::string first = "  first secret \u4e2d\u6587 ";
  const std::string second(4096, 'q');

  EXPECT_EQ(store.get(account).status, CredentialStatus::no_entry);
  EXPECT_EQ(store.remove(account), CredentialStatus::no_entry);

  ASSERT_EQ(store.set(account, first), CredentialStatus::ok);
  auto found = store.get(account);
  ASSERT_EQ(found.status, CredentialStatus::ok);
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both secrets when they differ.
  EXPECT_TRUE(found.secret == first) << "stored secret came back changed";

  ASSERT_EQ(store.set(account, second), CredentialStatus::ok);
  found = store.get(account);
  ASSERT_EQ(found.status, CredentialStatus::ok);
  EXPECT_TRUE(found.secret == second) << "replaced secret came back changed";
  std::string schema;
  EXPECT_EQ(count_items(account, &schema), 1) << "set created a second item instead of replacing";
  EXPECT_EQ(schema, std::string(build::identifier) + ".SavedLogin");

  EXPECT_EQ(store.get("other@example.com").status, CredentialStatus::no_entry);
  ASSERT_EQ(store.remove(account), CredentialStatus::ok);
  EXPECT_EQ(store.get(account).status, CredentialStatus::no_entry);
  EXPECT_EQ(store.remove(account), CredentialStatus::no_entry);
  EXPECT_EQ(count_items(account), 0);
}

// The same address under two service names must be two entries: our lookup and our removal both
// miss, and the other service's entry survives the removal.
TEST(LibsecretStore, EntriesOfAnotherServiceAreSeparate) {
  REQUIRE_KEYRING("unlocked");
  LibsecretStore ours{std::string(saved_logins::credential_service)};
  LibsecretStore theirs("some.other.service");
  ASSERT_EQ(theirs.set("shared@example.com", "theirs"), CredentialStatus::ok);
  EXPECT_EQ(ours.get("shared@example.com").status, CredentialStatus::no_entry);
  EXPECT_EQ(ours.remove("shared@example.com"), CredentialStatus::no_entry);
  EXPECT_EQ(theirs.get("shared@example.com").status, CredentialStatus::ok);
}

TEST(LibsecretStore, BehindTheCommands) {
  REQUIRE_KEYRING("unlocked");
  testing::TempDir temp;
  runtime::Runtime runtime{2, 2};
  commands::CommandBodies bodies;
  saved_logins::install_saved_login_commands(bodies, std::make_shared<saved_logins::SavedLoginState>(), runtime,
                                             std::make_shared<LibsecretStore>(std::string(saved_logins::credential_service)), temp.path() / "data");
  const commands::CallContext login{std::make_shared<testing::FakeWebView>("main", std::string(build::erp_origin) + "/login")};
  const auto call = [&](asio::awaitable<commands::Result> task) {
    // run_sync needs a value type with a default constructor, hence the optional. The task is a
    // by-value parameter and not a capture: parameters move into the coroutine's frame, whereas
    // captures would die with the lambda object.
    auto wrap = [](asio::awaitable<commands::Result> t) -> asio::awaitable<std::optional<commands::Result>> {
      co_return co_await std::move(t);
    };
    return *testing::run_sync(runtime, wrap(std::move(task)));
  };
  ASSERT_TRUE(call(bodies.saved_login_write({" Desk@Example.com ", " pw "}, login)).is_ok());
  const auto read = call(bodies.saved_login_read({"desk@example.com"}, login));
  ASSERT_TRUE(read.is_ok());
  EXPECT_TRUE(read.value() == nlohmann::json(" pw ")) << "read gave a different password";
  EXPECT_EQ(call(bodies.saved_logins({}, login)).json_text(), R"(["desk@example.com"])");
  ASSERT_TRUE(call(bodies.saved_login_remove({"desk@example.com"}, login)).is_ok());
  // JSON null is the answer for an address without a saved password. EXPECT_TRUE again keeps a
  // wrongly returned password out of the log.
  EXPECT_TRUE(call(bodies.saved_login_read({"desk@example.com"}, login)).json_text() == "null");
  EXPECT_EQ(count_items("desk@example.com"), 0);
}

// Locks the keyring for good, so it runs last (see the test's registration).
TEST(LockedKeyring, IsAFailureNeverNoEntry) {
  REQUIRE_KEYRING("unlocked");
  LibsecretStore store{std::string(saved_logins::credential_service)};
  // Stored while the keyring is still open, so that the checks below cover both an address that
  // has an entry and one that never had.
  ASSERT_EQ(store.set("kept@example.com", "pw"), CredentialStatus::ok);
  lock_default_collection();

  EXPECT_EQ(store.get("kept@example.com").status, CredentialStatus::failure);
  // Answering no_entry here would tell the caller that no password exists, which a locked keyring
  // gives no grounds for.
  EXPECT_EQ(store.get("never.stored@example.com").status, CredentialStatus::failure);
  EXPECT_EQ(store.set("kept@example.com", "new"), CredentialStatus::failure);
  EXPECT_EQ(store.set("new@example.com", "pw"), CredentialStatus::failure);
  EXPECT_EQ(store.remove("kept@example.com"), CredentialStatus::failure);
  EXPECT_EQ(store.remove("never.stored@example.com"), CredentialStatus::failure);
  // The search matches locked items too, so this sees the entry although the store can no longer
  // read it.
  EXPECT_EQ(count_items("kept@example.com"), 1) << "the locked item was deleted";

  // Through the command, a listed address in a locked keyring is "unavailable", not null.
  testing::TempDir temp;
  // The address has to be listed, because a read of an unlisted one answers null without asking
  // the store. The index therefore goes straight into the directory that is passed to the install
  // call below.
  saved_logins::save_index(temp.path() / std::string(saved_logins::index_file_name), {"kept@example.com"});
  runtime::Runtime runtime{1, 1};
  commands::CommandBodies bodies;
  saved_logins::install_saved_login_commands(bodies, std::make_shared<saved_logins::SavedLoginState>(), runtime,
                                             std::make_shared<LibsecretStore>(std::string(saved_logins::credential_service)), temp.path());
  const commands::CallContext login{std::make_shared<testing::FakeWebView>("main", std::string(build::erp_origin) + "/login")};
  auto wrap = [](asio::awaitable<commands::Result> t) -> asio::awaitable<std::optional<commands::Result>> {
    co_return co_await std::move(t);
  };
  const auto read = *testing::run_sync(runtime, wrap(bodies.saved_login_read({"kept@example.com"}, login)));
  ASSERT_FALSE(read.is_ok());
  EXPECT_EQ(read.message(), saved_logins::store_unavailable_message);
}

// With no Secret Service to talk to, a lookup and a removal must report failure and not no_entry,
// just as with a locked keyring.
TEST(NoSecretService, EveryOperationFails) {
  REQUIRE_KEYRING("none");
  LibsecretStore store{std::string(saved_logins::credential_service)};
  EXPECT_EQ(store.get("a@example.com").status, CredentialStatus::failure);
  EXPECT_EQ(store.set("a@example.com", "pw"), CredentialStatus::failure);
  EXPECT_EQ(store.remove("a@example.com"), CredentialStatus::failure);
}

}  // namespace
}  // namespace quorin::platform
