/*
 * Runs the four saved-login commands against a fake credential store and a real index file in a
 * temporary directory, then checks the answer, the calls the store received and the bytes left on
 * disk. A call passes the address check, the password check and the page check in that order, then
 * reads the index, and only then may reach the store. The index decides which addresses exist: an
 * unlisted one is never looked up or removed in the store. A write stores the credential before it
 * saves the index, and a removal deletes the credential first as well, so the failure tests look
 * at both sides. The fixture's helpers block until the command's coroutine has finished, which
 * lets a test read as a plain sequence of calls.
 */
#include "saved_logins/saved_login_commands.hpp"

#include "fake_credential_store.hpp"
#include "quorin/build_config.hpp"
#include "saved_logins/index_file.hpp"
#include "saved_logins/messages.hpp"
#include "support/fake_platform.hpp"
#include "support/run_sync.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <atomic>
#include <functional>
#include <future>
#include <tuple>
#include <vector>

namespace quorin::saved_logins {
namespace {

using commands::CallContext;
using commands::Result;
using nlohmann::json;
using testing::FakeWebView;
using testing::run_sync;
using testing::read_file;
using testing::write_file;

const std::string invalid_email(invalid_email_message);
const std::string password_rejected(password_rejected_message);
const std::string wrong_page(wrong_page_message);
const std::string unavailable(store_unavailable_message);

// The rest is appended to the bare origin, so it may begin with a port as well as a path:
// ":443/login" works too.
std::string erp(const std::string& rest) { return std::string(build::erp_origin) + rest; }

// run_sync needs a default-constructible value; Result has none.
asio::awaitable<std::optional<Result>> optional_result(asio::awaitable<Result> task) { co_return co_await std::move(task); }

// A null url stands for a web view that has no address to report; the guard must refuse it.
std::shared_ptr<FakeWebView> view(const std::string& label, std::optional<std::string> url) {
  return std::make_shared<FakeWebView>(label, std::move(url));
}

// Holds one set of commands together with the store, lock state and directory behind them. The
// constructor can install the commands because its body runs after all the members below are
// initialised.
class SavedLogins : public ::testing::Test {
 protected:
  SavedLogins() { install(data_); }

  // Starts again from an empty set of bodies, bound to the present store_ and the given directory.
  // A test that swaps either calls this again. state_ is carried over, so a poisoned lock would
  // stay poisoned.
  void install(std::filesystem::path data_directory) {
    bodies_ = {};
    install_saved_login_commands(bodies_, state_, runtime_, store_, std::move(data_directory));
  }

  using Caller = std::shared_ptr<platform::WebView>;
  // Without a caller the call comes from /login, the page where all four commands are allowed;
  // /change-password permits only the list and the write.
  Result list(Caller caller = nullptr) {
    return *run_sync(runtime_, optional_result(bodies_.saved_logins({}, CallContext{caller ? caller : login_})));
  }
  Result read(const std::string& email, Caller caller = nullptr) {
    return *run_sync(runtime_, optional_result(bodies_.saved_login_read({email}, CallContext{caller ? caller : login_})));
  }
  Result write(const std::string& email, const std::string& password, Caller caller = nullptr) {
    return *run_sync(runtime_, optional_result(bodies_.saved_login_write({email, password}, CallContext{caller ? caller : login_})));
  }
  Result remove(const std::string& email, Caller caller = nullptr) {
    return *run_sync(runtime_, optional_result(bodies_.saved_login_remove({email}, CallContext{caller ? caller : login_})));
  }

  // The raw bytes, so comparisons also cover the order of the entries and the compact spacing.
  std::optional<std::string> index_text() const { return read_file(index_); }
  void set_index(const std::string& content) { write_file(index_, content); }

  // Writes and removals answer null on success, as does a read that finds nothing. The ASSERT
  // leaves this helper on a failed result, so value() is not reached for one.
  static void expect_ok(const Result& result, const json& value) {
    ASSERT_TRUE(result.is_ok()) << result.message();
    if (value.is_null())  // a read that wrongly found something would print a password
      EXPECT_TRUE(result.value().is_null()) << "expected null";
    else
      EXPECT_EQ(result.value(), value);
  }
  static void expect_fail(const Result& result, const std::string& message) {
    // A successful read carries a password: never print the value.
    ASSERT_FALSE(result.is_ok()) << "expected the failure " << message;
    EXPECT_EQ(result.message(), message);
  }
  // Compares without printing either side.
  void expect_secret(const std::string& account, const std::optional<std::string>& secret) {
    // A null secret means that no credential may exist. secret_of is not recorded in calls(), so a
    // test can still compare the call list afterwards.
    EXPECT_TRUE(store_->secret_of(account) == secret) << "stored secret of " << account << " differs";
  }
  void expect_read_secret(const Result& result, const std::string& secret) {
    ASSERT_TRUE(result.is_ok()) << result.message();
    EXPECT_TRUE(result.value() == json(secret)) << "read gave a different password";
  }

  // The order of these members matters. index_ is built from data_ and data_ from temp_; on
  // destruction, bodies_ goes before the store and the runtime, and temp_ goes last, when nothing
  // is left that could use the directory.
  testing::TempDir temp_;
  std::filesystem::path data_ = temp_.path() / "local" / std::string(build::identifier);
  std::filesystem::path index_ = data_ / std::string(index_file_name);
  runtime::Runtime runtime_{2, 2};
  std::shared_ptr<SavedLoginState> state_ = std::make_shared<SavedLoginState>();
  std::shared_ptr<testing::FakeCredentialStore> store_ = std::make_shared<testing::FakeCredentialStore>();
  commands::CommandBodies bodies_;
  std::shared_ptr<FakeWebView> login_ = view("main", erp("/login"));
  std::shared_ptr<FakeWebView> change_password_ = view("main", erp("/change-password"));
};

TEST_F(SavedLogins, StoresListsAndFindsTheNormalisedAddress) {
  // The ideographic space in front and the no-break space behind are stripped like ordinary ones,
  // and the letters are lowered. The lookups below use other spellings that must reduce to the
  // same address.
  expect_ok(write(" \u3000Foo.Bar@Example.COM\u00a0", "s3cret"), nullptr);
  EXPECT_EQ(index_text(), R"(["foo.bar@example.com"])");
  expect_secret("foo.bar@example.com", "s3cret");
  expect_ok(list(), json::array({"foo.bar@example.com"}));
  expect_read_secret(read("FOO.BAR@EXAMPLE.COM\u3000"), "s3cret");
  expect_ok(remove("\tfoo.bar@EXAMPLE.com "), nullptr);
  EXPECT_EQ(index_text(), "[]");  // the last removal leaves an empty list, not a missing file
  expect_secret("foo.bar@example.com", std::nullopt);
}

TEST_F(SavedLogins, RejectsInvalidAddressesInEveryCommandThatTakesOne) {
  // After the length case come a domain without a dot, an empty local part, a second @, an inner
  // space, a non-ASCII letter and an empty string. "@b.com" is 6 bytes, so 249 letters give 255,
  // one over the limit, and 248 below give exactly 254.
  const std::vector<std::string> invalid = {
      std::string(249, 'a') + "@b.com",  // 255 bytes
      "nodot@example", "@example.com", "a@b@example.com", "a b@example.com", "\u00e4@example.com", "",
  };
  for (const auto& email : invalid) {
    expect_fail(read(email), invalid_email);
    expect_fail(write(email, "pw"), invalid_email);
    expect_fail(remove(email), invalid_email);
  }
  const std::string longest = std::string(248, 'a') + "@b.com";  // 254 bytes
  expect_ok(write(longest, "pw"), nullptr);
  expect_ok(list(), json::array({longest}));
  // The one recorded call proves two things: no rejected address got as far as the store, and
  // listing does not consult it.
  EXPECT_TRUE(store_->calls() == std::vector<std::string>{"set " + longest});
}

TEST_F(SavedLogins, PasswordRules) {
  struct Case {
    std::string password;
    bool accepted;
  };
  // The lengths 4096 and 4097 sit on either side of the limit. The NUL case passes its length, 3 +
  // 1 + 6 = 10, because a plain literal would stop at the NUL and be accepted as "nul".
  const std::vector<Case> cases = {
      {std::string(4096, 'p'), true},
      {"  leading and trailing  ", true},
      {"\u4e2d\u6587 \t", true},
      {std::string(4097, 'p'), false},
      {"", false},
      {std::string("nul\0inside", 10), false},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case has its own address, so a password accepted earlier cannot hide behind a later
    // rejection. n has already moved on when a message prints it, so the numbers there start at 1.
    const std::string email = "user" + std::to_string(n++) + "@example.com";
    const Result result = write(email, c.password);
    if (c.accepted) {
      EXPECT_TRUE(result.is_ok()) << "password #" << n << ": " << result.message();
      expect_secret(email, c.password);  // exactly as sent, spaces included
    } else {
      expect_fail(result, password_rejected);
      expect_secret(email, std::nullopt);
    }
  }
}

// From the third call on, each call corrects one more argument, and the error moves from the
// address to the password and then to the page.
TEST_F(SavedLogins, AddressIsCheckedBeforeThePasswordAndThePage) {
  const auto elsewhere = view("main", erp("/orders"));
  expect_fail(read("bad", elsewhere), invalid_email);
  expect_fail(remove("bad", elsewhere), invalid_email);
  expect_fail(write("bad", "", elsewhere), invalid_email);
  expect_fail(write("a@b.c", "", elsewhere), password_rejected);
  expect_fail(write("a@b.c", "pw", elsewhere), wrong_page);
  EXPECT_TRUE(store_->calls().empty());
}

TEST_F(SavedLogins, LoginPageGuard) {
  struct Case {
    std::string label;
    std::optional<std::string> url;
    bool login_allowed;   // saved_login_read, saved_login_remove
    bool change_allowed;  // saved_logins, saved_login_write
  };
  const std::vector<Case> cases = {
      {"main", erp("/login"), true, true},
      {"main", erp("/login?next=%2Fhome#top"), true, true},  // query and fragment ignored
      {"main", erp(":443/login"), true, true},               // same origin once serialised
      {"main", erp("/change-password"), false, true},
      {"main", erp("/change-password?x=1"), false, true},
      {"quorin-whatsapp-web", erp("/login"), false, false},
      {"Main", erp("/login"), false, false},
      {"main", std::nullopt, false, false},
      {"main", "not a url", false, false},
      {"main", "https://user@" + erp("/login").substr(8), false, false},
      {"main", "https://:pw@" + erp("/login").substr(8), false, false},
      {"main", erp("/login/"), false, false},
      {"main", erp("/Login"), false, false},
      {"main", erp("/LOGIN"), false, false},
      {"main", erp("/change-password/"), false, false},
      {"main", erp("/Change-Password"), false, false},
      {"main", erp("/%6Cogin"), false, false},
      {"main", erp("/"), false, false},
      {"main", erp("/whatsapp"), false, false},
      {"main", erp(":8443/login"), false, false},
      {"main", "http://" + erp("/login").substr(8), false, false},
      {"main", "https://web.whatsapp.com/login", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label + " " + c.url.value_or("<no url>"));
    const auto caller = view(c.label, c.url);
    // Only success or refusal counts here, not the value. The rows share one store and index, so
    // an address left by a /change-password row, whose removal is refused, does no harm.
    const auto check = [&](const Result& result, bool allowed) {
      if (allowed)
        EXPECT_TRUE(result.is_ok()) << result.message();
      else
        expect_fail(result, wrong_page);
    };
    check(list(caller), c.change_allowed);
    check(write("a@b.c", "pw", caller), c.change_allowed);
    check(read("a@b.c", caller), c.login_allowed);
    check(remove("a@b.c", caller), c.login_allowed);
  }
  // A refused call reaches neither the store nor the file.
  store_ = std::make_shared<testing::FakeCredentialStore>();
  // The rows above filled the old store's call list and created the directory. A new store, bound
  // by installing again, and a deleted directory make any trace of a refused call visible.
  install(data_);
  std::filesystem::remove_all(data_);
  const auto other = view("other", erp("/login"));
  expect_fail(list(other), wrong_page);
  expect_fail(write("a@b.c", "pw", other), wrong_page);
  expect_fail(read("a@b.c", other), wrong_page);
  expect_fail(remove("a@b.c", other), wrong_page);
  EXPECT_TRUE(store_->calls().empty());
  EXPECT_FALSE(std::filesystem::exists(data_));
}

TEST_F(SavedLogins, NoIndexFile) {
  store_->put("a@b.c", "pw");  // a credential alone does not make an account listed
  expect_ok(list(), json::array());
  // An unlisted address is answered straight from the index: the read finds nothing and the
  // removal has nothing to do, and neither is an error.
  expect_ok(read("a@b.c"), nullptr);
  expect_ok(remove("a@b.c"), nullptr);
  EXPECT_TRUE(store_->calls().empty());
  EXPECT_FALSE(std::filesystem::exists(data_)) << "only a write creates the data directory";
}

TEST_F(SavedLogins, AdditionsSortTheIndexByBytes) {
  expect_ok(write("zed@x.com", "1"), nullptr);
  expect_ok(write("adam@x.com", "2"), nullptr);
  EXPECT_EQ(index_text(), R"(["adam@x.com","zed@x.com"])");

  // Hand-edited entries are sorted along with the new one, by UTF-8 bytes: upper case before
  // lower case, non-ASCII after everything ASCII.
  set_index(R"(["\u00fc@x.de","Zoe@x.com","b@x.com"])");
  // The first bytes decide: Z is 0x5A, b 0x62, c 0x63, and the u-umlaut starts with 0xC3.
  expect_ok(write("c@x.com", "3"), nullptr);
  EXPECT_EQ(index_text(), "[\"Zoe@x.com\",\"b@x.com\",\"c@x.com\",\"\u00fc@x.de\"]");
}

TEST_F(SavedLogins, RewritingAListedAddressChangesOnlyThePassword) {
  expect_ok(write("a@x.com", "old"), nullptr);
  const auto before = testing::file_identity(index_);
  // Zero would mean that no identity was obtained, and two zeros would pass the comparison below.
  // A save replaces the file with a new one, so an equal identity shows that none took place.
  ASSERT_NE(before, 0u);
  expect_ok(write("A@X.COM", "new"), nullptr);
  EXPECT_EQ(testing::file_identity(index_), before) << "the index was rewritten";
  EXPECT_EQ(index_text(), R"(["a@x.com"])");
  expect_secret("a@x.com", "new");
}

TEST_F(SavedLogins, HandEditedUpperCaseEntryIsListedButNeverMatches) {
  set_index(R"(["Foo@X.com"])");
  store_->put("Foo@X.com", "pw");
  expect_ok(list(), json::array({"Foo@X.com"}));
  expect_ok(read("Foo@X.com"), nullptr);
  expect_ok(remove("Foo@X.com"), nullptr);
  EXPECT_EQ(index_text(), R"(["Foo@X.com"])");
  EXPECT_TRUE(store_->calls().empty());
}

TEST_F(SavedLogins, CorruptIndexFailsEveryCommandUntilRepaired) {
  // An object, a list with a number in it, an empty file and a cut-off list. An empty file is
  // corrupt, whereas a missing one is an empty list.
  for (const std::string corrupt : {"{\"accounts\":[]}", "[\"a@x.com\",1]", "", "[\"a@x.com\""}) {
    SCOPED_TRACE(corrupt);
    set_index(corrupt);
    expect_fail(list(), unavailable);
    expect_fail(read("a@x.com"), unavailable);
    // A write must fail as well: starting from an empty list would replace the contents that
    // somebody could still repair by hand.
    expect_fail(write("a@x.com", "pw"), unavailable);
    expect_fail(remove("a@x.com"), unavailable);
    EXPECT_EQ(index_text(), corrupt) << "a failed command touched the index";
  }
  EXPECT_TRUE(store_->calls().empty()) << "the credential store was used despite an unreadable index";

  // White space around the list is valid JSON. Nothing is installed again, so this also shows that
  // the index is read afresh by later calls.
  set_index(" [\"a@x.com\"]\n");  // repaired by hand
  expect_ok(list(), json::array({"a@x.com"}));
  std::filesystem::remove(index_);  // or deleted
  expect_ok(write("a@x.com", "pw"), nullptr);
  expect_ok(list(), json::array({"a@x.com"}));
}

#ifndef _WIN32
TEST_F(SavedLogins, IndexThatCannotBeOpenedFailsEveryCommand) {
  // Something stands at the index path that open() refuses, as it would for root too: a symbolic
  // link to itself (ELOOP) and a Unix socket (ENXIO). Read as an empty list, the next write would
  // replace it with a one-address index.
  std::filesystem::create_directories(data_);
  // The target is the link's own file name, which resolves within the link's directory and so
  // leads back to itself.
  const auto self_link = [&] { std::filesystem::create_symlink(index_.filename(), index_); };
  const auto socket_file = [&] {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a small fixed array. The strict comparison leaves room for the terminating NUL,
    // which the zeroed structure already holds.
    ASSERT_LT(index_.native().size(), sizeof address.sun_path);
    index_.native().copy(address.sun_path, sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Binding creates the socket's file, and closing the descriptor does not remove it, so it
    // still stands there when the commands run.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  };
  // Both lambdas are wrapped in std::function so that the two tuples have one type, which the
  // braced list needs.
  for (const auto& [what, make, type] :
       {std::tuple{"symbolic link loop", std::function<void()>(self_link), std::filesystem::file_type::symlink},
        std::tuple{"socket", std::function<void()>(socket_file), std::filesystem::file_type::socket}}) {
    SCOPED_TRACE(what);
    // Removes the link itself without following it, and clears the way for the next kind. On the
    // first pass nothing is there, which is no error.
    std::filesystem::remove(index_);
    make();
    // An ASSERT inside a lambda leaves only the lambda, so this check is what stops the test when
    // the obstacle was not made. symlink_status does not follow links; following this one would
    // fail.
    ASSERT_EQ(std::filesystem::symlink_status(index_).type(), type);
    expect_fail(list(), unavailable);
    expect_fail(read("a@x.com"), unavailable);
    expect_fail(write("a@x.com", "pw"), unavailable);
    expect_fail(remove("a@x.com"), unavailable);
    EXPECT_EQ(std::filesystem::symlink_status(index_).type(), type) << "a failed command replaced the index";
  }
  EXPECT_TRUE(store_->calls().empty());
}
#else
TEST_F(SavedLogins, IndexThatCannotBeOpenedFailsEveryCommand) {
  // Another program holds the index open without sharing it. Read as an empty list, the next
  // write would replace it with a one-address index.
  set_index(R"(["b@x.com"])");
  // A share mode of 0 makes other attempts to open the file fail until the handle is closed.
  HANDLE held = ::CreateFileW(index_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  expect_fail(list(), unavailable);
  expect_fail(read("a@x.com"), unavailable);
  expect_fail(write("a@x.com", "pw"), unavailable);
  expect_fail(remove("a@x.com"), unavailable);
  ::CloseHandle(held);
  // This has to wait for the handle to be closed, or the test's own read would be refused too.
  EXPECT_EQ(index_text(), R"(["b@x.com"])");
  EXPECT_TRUE(store_->calls().empty());
}
#endif

TEST_F(SavedLogins, StoredPasswordThatIsNotUtf8IsAStoreFailure) {
  set_index(R"(["a@x.com"])");
  // A lone 0xE9 opens a three-byte UTF-8 sequence that never continues, so the password cannot be
  // passed on as JSON text.
  store_->put("a@x.com", "caf\xe9");  // Latin-1, stored by another program
  expect_fail(read("a@x.com"), unavailable);
}

TEST_F(SavedLogins, ListedAddressWithoutCredential) {
  // Neither address has a credential. A read answers null, a removal just drops the entry, and a
  // write supplies the missing password without touching the list.
  set_index(R"(["a@x.com","b@x.com"])");
  expect_ok(list(), json::array({"a@x.com", "b@x.com"}));
  expect_ok(read("a@x.com"), nullptr);
  expect_ok(remove("a@x.com"), nullptr);  // "no entry" counts as removed
  EXPECT_EQ(index_text(), R"(["b@x.com"])");
  expect_ok(write("b@x.com", "pw"), nullptr);
  expect_secret("b@x.com", "pw");
  EXPECT_EQ(index_text(), R"(["b@x.com"])");
}

TEST_F(SavedLogins, CredentialWithoutListedAddress) {
  set_index(R"(["b@x.com"])");
  store_->put("a@x.com", "orphan");
  expect_ok(read("a@x.com"), nullptr);
  expect_ok(remove("a@x.com"), nullptr);
  EXPECT_TRUE(store_->calls().empty()) << "the unlisted entry was looked at";
  expect_secret("a@x.com", "orphan");
  EXPECT_EQ(index_text(), R"(["b@x.com"])");

  // Writing takes over the orphaned entry: its password is replaced and the address joins the
  // index in sorted position.
  expect_ok(write("a@x.com", "adopted"), nullptr);
  expect_secret("a@x.com", "adopted");
  EXPECT_EQ(index_text(), R"(["a@x.com","b@x.com"])");
}

TEST_F(SavedLogins, RemovalKeepsTheOrderAndDropsEveryCopy) {
  // The list is unsorted on purpose: a removal takes out both copies without sorting the rest, and
  // asks the store only once.
  set_index(R"(["c@x.com","x@x.com","a@x.com","x@x.com"])");
  expect_ok(remove("x@x.com"), nullptr);
  EXPECT_EQ(index_text(), R"(["c@x.com","a@x.com"])");
  EXPECT_TRUE(store_->calls() == std::vector<std::string>{"remove x@x.com"});
}

TEST_F(SavedLogins, CredentialStoreFailures) {
  set_index(R"(["a@x.com"])");
  store_->put("a@x.com", "pw");

  store_->get_fails = true;
  expect_fail(read("a@x.com"), unavailable);

  store_->set_fails = true;
  expect_fail(write("new@x.com", "pw"), unavailable);
  // The credential is set before the index is saved, so a failed set leaves the list without an
  // address that has no password.
  EXPECT_EQ(index_text(), R"(["a@x.com"])");

  store_->remove_fails = true;
  expect_fail(remove("a@x.com"), unavailable);
  // The address stays listed while its credential still exists, so the removal can be tried again.
  EXPECT_EQ(index_text(), R"(["a@x.com"])");
  expect_secret("a@x.com", "pw");
}

TEST_F(SavedLogins, FailedSaveTakesTheNewCredentialBack) {
  set_index(R"(["a@x.com"])");
  std::filesystem::create_directories(temporary_index_path(index_));  // blocks every save
  expect_fail(write("new@x.com", "pw"), unavailable);
  expect_secret("new@x.com", std::nullopt);
  // The second call is the undo. Without it a password would stay in the store under an address
  // that no list shows.
  EXPECT_TRUE(store_->calls() == (std::vector<std::string>{"set new@x.com", "remove new@x.com"}));
  EXPECT_EQ(index_text(), R"(["a@x.com"])");

  // A removal whose save fails reports it; the credential is already gone.
  store_->put("a@x.com", "pw");
  expect_fail(remove("a@x.com"), unavailable);
  expect_secret("a@x.com", std::nullopt);
  // The entry outlives its credential here. A later removal still works, because the store's "no
  // entry" counts as removed.
  EXPECT_EQ(index_text(), R"(["a@x.com"])");
}

TEST_F(SavedLogins, UnresolvedDataDirectory) {
  // An empty path and a relative one both count as unresolved. A relative path would depend on the
  // process's working directory.
  for (const std::filesystem::path& unresolved : {std::filesystem::path(), std::filesystem::path("relative/dir")}) {
    install(unresolved);
    expect_fail(list(), unavailable);
    expect_fail(read("a@x.com"), unavailable);
    expect_fail(write("a@x.com", "pw"), unavailable);
    expect_fail(remove("a@x.com"), unavailable);
    expect_fail(read("bad"), invalid_email);  // the argument checks still come first
  }
  EXPECT_TRUE(store_->calls().empty());
}

TEST_F(SavedLogins, AJobThatThrowsLeavesTheStoreUnusable) {
  set_index(R"(["a@x.com"])");
  store_->throw_on_get = true;
  // The exception must come back as an ordinary failure result and not escape through run_sync.
  expect_fail(read("a@x.com"), unavailable);
  EXPECT_TRUE(state_->lock.poisoned());
  // The fake works again from here on, so the failures below can only come from the poisoned lock.
  // Even the list fails, although it does not use the store.
  store_->throw_on_get = false;
  expect_fail(list(), unavailable);
  expect_fail(write("b@x.com", "pw"), unavailable);
  // The one call is the get that threw; it was recorded all the same.
  EXPECT_EQ(store_->calls().size(), 1u);  // nothing ran after the failure
}

TEST_F(SavedLogins, StoreAndFileWorkRunOnTheBlockingPool) {
  // Atomic because the hook runs on whichever thread makes the store call, while the test's own
  // thread reads the total.
  std::atomic<int> off_pool{0};
  store_->on_call = [&] {
    if (!runtime_.blocking_executor().running_in_this_thread()) ++off_pool;
  };
  expect_ok(write("a@x.com", "pw"), nullptr);
  expect_read_secret(read("a@x.com"), "pw");
  expect_ok(remove("a@x.com"), nullptr);
  EXPECT_EQ(off_pool.load(), 0);
}

// A write reads the list, adds its address and saves the whole list. If two of them overlapped,
// both would start from the same list and the later save would drop the other's address.
TEST_F(SavedLogins, ConcurrentWritesNeverLoseAnAddress) {
  constexpr int writers = 40;
  std::vector<std::future<Result>> pending;
  std::vector<std::string> expected;
  for (int i = 0; i < writers; ++i) {
    const std::string email = "user" + std::to_string(i) + "@x.com";
    expected.push_back(email);
    // std::launch::async gives each write a thread of its own; a deferred call would not run until
    // get() and the writes would go one after another. email is captured by value because it ends
    // with this iteration.
    pending.push_back(std::async(std::launch::async, [this, email] { return write(email, "pw"); }));
  }
  // Reads and removals of other addresses interleave with the writes.
  for (int i = 0; i < writers / 4; ++i) {
    // How many addresses are listed at this moment depends on timing, so only success is checked.
    // The "gone" addresses are never written, so their removal must not change the outcome.
    EXPECT_TRUE(list().is_ok());
    EXPECT_TRUE(remove("gone" + std::to_string(i) + "@x.com").is_ok());
  }
  // get() waits for each write, so the index is final before it is compared.
  for (auto& p : pending) EXPECT_TRUE(p.get().is_ok());
  std::sort(expected.begin(), expected.end());
  expect_ok(list(), json(expected));
  EXPECT_EQ(index_text(), json(expected).dump());
}

}  // namespace
}  // namespace quorin::saved_logins
