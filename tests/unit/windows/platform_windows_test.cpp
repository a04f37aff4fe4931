// The Windows platform layer against the real Win32 API (under Wine in the cross build).
#include <winsock2.h>  // Asio, below, needs it ahead of windows.h

#include "platform/windows/credential_manager_store.hpp"
#include "platform/windows/known_folders.hpp"
#include "platform/windows/shell_execute_opener.hpp"
#include "platform/windows/window_region.hpp"

#include "quorin/build_config.hpp"
#include "saved_logins/index_file.hpp"
#include "saved_logins/messages.hpp"
#include "saved_logins/saved_login_commands.hpp"
#include "support/fake_platform.hpp"
#include "support/run_sync.hpp"
#include "whatsapp_browser/cutout_region.hpp"

#include <gtest/gtest.h>

#include <windows.h>
#include <wincred.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace quorin::platform::windows {
namespace {

using platform::CredentialStatus;
using platform::DeviceRect;

// A service name of the test run's own, so that runs never see each other's entries.
std::string test_service() {
  // The process id keeps parallel runs apart and the counter keeps calls within one run apart:
  // process 812 gets names ending in 812-0, then 812-1. It is atomic, so concurrent calls would
  // still get different numbers.
  static std::atomic<int> counter{0};
  return "vi.dedoziriz.uruzoza.test-" + std::to_string(::GetCurrentProcessId()) + "-" +
         std::to_string(counter++);
}

// Gives each test a store under a service name of its own, on the real credential store of the
// current user. What is written there outlives the process, so it has to be removed again.
class CredentialManager : public ::testing::Test {
 protected:
  // The store and the account are still alive in the destructor's body. Removing an entry that a
  // test never made just answers no_entry. A test using any other account has to remove it itself.
  ~CredentialManager() override {
    for (const auto& account : {account_, std::string("second@example.com")}) store_.remove(account);
  }
  // Compares without printing: the values are secrets.
  void expect_secret(const std::string& account, const std::string& expected) {
    // The secret is compared inside EXPECT_TRUE, because EXPECT_EQ would print both values on a
    // mismatch.
    const auto found = store_.get(account);
    ASSERT_EQ(found.status, CredentialStatus::ok);
    EXPECT_TRUE(found.secret == expected) << "stored secret of " << account << " differs";
  }

  // Has to stay above store_: members are initialised in the order they are declared, and the
  // store is built from this name.
  std::string service_ = test_service();
  CredentialManagerStore store_{service_};
  std::string account_ = "user@example.com";
};

TEST_F(CredentialManager, Utf8SecretsRoundTripAreReplacedAndRemoved) {
  const std::string first = " pässwörd 密码 🔑 ";  // spaces kept, every UTF-8 length
  EXPECT_EQ(store_.set(account_, first), CredentialStatus::ok);
  expect_secret(account_, first);

  // Setting an account again replaces its secret and does not fail on the existing entry.
  EXPECT_EQ(store_.set(account_, "second"), CredentialStatus::ok);
  expect_secret(account_, "second");
  EXPECT_EQ(store_.get("second@example.com").status, CredentialStatus::no_entry) << "entries are per account";

  EXPECT_EQ(store_.remove(account_), CredentialStatus::ok);
  const auto gone = store_.get(account_);
  EXPECT_EQ(gone.status, CredentialStatus::no_entry);
  EXPECT_TRUE(gone.secret.empty());
  // Removing twice is reported as no_entry, not as failure, so callers can tell "already gone"
  // from a store that does not work.
  EXPECT_EQ(store_.remove(account_), CredentialStatus::no_entry);
}

TEST_F(CredentialManager, EntryIsAGenericCredentialNamedByServiceAndAccount) {
  ASSERT_EQ(store_.set(account_, "pässwörd"), CredentialStatus::ok);
  EXPECT_EQ(store_.target_name(account_), service_ + ":" + account_);

  // Widening byte by byte is right for ASCII alone; each byte becomes one UTF-16 unit.
  const std::wstring target(service_.begin(), service_.end());  // ASCII
  PCREDENTIALW credential = nullptr;
  // Reads past the store, straight from the API. A mistake made the same way in set and get would
  // cancel out in a round trip and show up here.
  ASSERT_TRUE(::CredReadW((target + L":user@example.com").c_str(), CRED_TYPE_GENERIC, 0, &credential));
  // From here to CredFree the checks are EXPECT, not ASSERT, so that a failed one does not leave
  // the function with the credential still allocated.
  EXPECT_EQ(std::wstring(credential->UserName), L"user@example.com");
  EXPECT_EQ(credential->Persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
  // The blob is the secret's UTF-8 bytes, not UTF-16.
  const std::string blob(reinterpret_cast<const char*>(credential->CredentialBlob),
                         credential->CredentialBlobSize);
  // Eight characters, two of them taking two bytes, make 10 bytes; as UTF-16 it would be 16. The
  // blob has no terminator, so its length comes from CredentialBlobSize.
  EXPECT_TRUE(blob == "pässwörd") << "blob of " << credential->CredentialBlobSize << " bytes differs";
  ::CredFree(credential);
}

TEST_F(CredentialManager, NonAsciiAccountsReachTheApiAsUtf16AndBrokenUtf8Fails) {
  const std::string account = "ünï@例え.jp";
  ASSERT_EQ(store_.set(account, "x"), CredentialStatus::ok);
  PCREDENTIALW credential = nullptr;
  const std::wstring target =
      std::wstring(service_.begin(), service_.end()) + L":\u00fcn\u00ef@\u4f8b\u3048.jp";
  EXPECT_TRUE(::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential));
  // EXPECT_TRUE lets the test go on after a failed read, when the pointer is still null.
  if (credential) ::CredFree(credential);
  // The fixture's destructor does not know this account, so the entry is removed here.
  EXPECT_EQ(store_.remove(account), CredentialStatus::ok);

  // The byte 0xFF occurs nowhere in valid UTF-8, so the name has no UTF-16 form. All three calls
  // report failure; no_entry would claim that the store had been asked.
  const std::string broken = "a\xff@example.com";
  EXPECT_EQ(store_.set(broken, "x"), CredentialStatus::failure);
  EXPECT_EQ(store_.get(broken).status, CredentialStatus::failure);
  EXPECT_EQ(store_.remove(broken), CredentialStatus::failure);
}

// Windows refuses blobs over 2560 bytes; Wine takes more, so the store checks before the call.
TEST_F(CredentialManager, SecretsOverTheBlobLimitAreRefusedAndLeaveTheEntryAlone) {
  const std::string largest(max_secret_bytes, 'p');
  // Pins the constant to the limit of Windows itself, because Wine would accept a larger one
  // without complaint.
  ASSERT_EQ(max_secret_bytes, 2560u);
  EXPECT_EQ(store_.set(account_, largest), CredentialStatus::ok);
  expect_secret(account_, largest);

  // 2559 single bytes and a letter of two bytes: 2561 bytes but 2560 characters. A check that
  // counted characters would let this through.
  const std::string too_large = std::string(max_secret_bytes - 1, 'q') + "ü";  // 2561 bytes
  EXPECT_EQ(store_.set(account_, too_large), CredentialStatus::failure);
  // The refused write must not have removed or shortened the secret that was there before.
  expect_secret(account_, largest);

  // The same refusal again with no entry present, to show that it does not create one either.
  ASSERT_EQ(store_.remove(account_), CredentialStatus::ok);
  EXPECT_EQ(store_.set(account_, too_large), CredentialStatus::failure);
  EXPECT_EQ(store_.get(account_).status, CredentialStatus::no_entry);
}

// The saved-login commands over this store: the refusal surfaces as the store's failure message
// and leaves neither an entry nor an index behind.
TEST(CredentialManagerRead, OnlyNotFoundMeansNoEntry) {
  // Wine answers every failed read with ERROR_NOT_FOUND; Windows also gives these.
  const struct {
    DWORD error;
    CredentialStatus status;
  } cases[] = {
      {ERROR_NOT_FOUND, CredentialStatus::no_entry},
      {ERROR_NO_SUCH_LOGON_SESSION, CredentialStatus::failure},
      {ERROR_INVALID_PARAMETER, CredentialStatus::failure},
  };
  for (const auto& c : cases) {
    // The function passed in takes the place of CredReadW, so each error can be produced on
    // demand. It fails as the API does, with FALSE and the reason in the thread's last error.
    CredentialManagerStore store(test_service(), [&](LPCWSTR, DWORD, DWORD, PCREDENTIALW*) {
      ::SetLastError(c.error);
      return FALSE;
    });
    // A failure taken for no_entry would tell the user that nothing is saved when the store just
    // could not be read.
    EXPECT_EQ(store.get("user@example.com").status, c.status) << "error " << c.error;
  }
}

TEST(SavedLoginsOnCredentialManager, OverlongPasswordFailsWithTheStoreMessage) {
  const auto service = test_service();
  auto store = std::make_shared<CredentialManagerStore>(service);
  runtime::Runtime runtime{2, 2};
  commands::CommandBodies bodies;
  wchar_t temp[MAX_PATH + 1];
  ASSERT_GT(::GetTempPathW(MAX_PATH + 1, temp), 0u);
  // The identifier folder lies inside one named after this run's service, so removing the parent
  // at the end clears everything without touching another run's files.
  const auto data = std::filesystem::path(temp) / ("quorin-" + service) / std::string(build::identifier);
  install_saved_login_commands(bodies, std::make_shared<saved_logins::SavedLoginState>(), runtime, store,
                               data);
  // The write is called as the main window on the ERP's login page.
  const auto login =
      std::make_shared<testing::FakeWebView>("main", std::string(build::erp_origin) + "/login");
  // The inner coroutine refers to this call's password and to locals of the test. That holds
  // because run_sync does not return before the coroutine has finished.
  auto write = [&](std::string password) {
    auto task = [&]() -> asio::awaitable<std::optional<commands::Result>> {
      co_return co_await bodies.saved_login_write({"User@Example.com", std::move(password)},
                                                  commands::CallContext{login});
    };
    return *testing::run_sync(runtime, task());
  };

  // One byte over the limit of 2560; the write below with exactly 2560 goes through the same path
  // and succeeds.
  const auto refused = write(std::string(2561, 'p'));
  ASSERT_FALSE(refused.is_ok());
  EXPECT_EQ(refused.message(), saved_logins::store_unavailable_message);
  // No index file either: an index written before the secret was stored would list a login that
  // has no password.
  EXPECT_FALSE(std::filesystem::exists(data / std::string(saved_logins::index_file_name)));
  EXPECT_EQ(store->get("user@example.com").status, CredentialStatus::no_entry);

  EXPECT_TRUE(write(std::string(2560, 'p')).is_ok());
  EXPECT_EQ(store->get("user@example.com").status, CredentialStatus::ok);
  // This test has no fixture to tidy up, and the entry would stay in the user's credential store
  // after the run.
  store->remove("user@example.com");
  // The runtime is finished before the folder goes, so that none of its work still touches files
  // in there.
  runtime.join();
  std::error_code ignored;
  // The overload with an error code does not throw, so a folder that cannot be removed does not
  // fail the test.
  std::filesystem::remove_all(data.parent_path(), ignored);
}

TEST(KnownFolder, LocalDataDirectoryIsLocalAppDataJoinedWithTheIdentifier) {
  // The environment gives a second, independent answer for the folder, against which the one from
  // the platform layer is compared.
  const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
  ASSERT_TRUE(local && *local);
  const KnownFolderDataDirectories directories{std::string(build::identifier)};
  const auto path = directories.local_data_directory();
  EXPECT_TRUE(path.is_absolute());
  EXPECT_EQ(path, std::filesystem::path(local) / std::string(build::identifier));
  // Spelled out on purpose: the identifier is part of the path, so changing it would move the
  // application's data to another folder.
  EXPECT_EQ(path.filename().string(), "vi.dedoziriz.uruzoza");
}

TEST(ExternalHandOff, HttpsAndMailtoGoToShellExecuteAsUtf16AndNothingElse) {
  std::vector<std::wstring> launched;
  // The function passed in records each address instead of launching it, so the test opens no
  // browser or mail program.
  ShellExecuteOpener opener([&](const std::wstring& url) { launched.push_back(url); });
  opener.open("https://example.com/stra%C3%9Fe?q=1#f");
  opener.open("mailto:jörg@example.com");
  // The scheme has to match in lower case, which is why the HTTPS address in capitals is refused.
  // The last one has the right scheme but is not valid UTF-8, so it cannot be converted.
  for (const char* refused :
       {"http://example.com/", "file:///C:/Windows/notepad.exe", "C:\\Windows\\notepad.exe", "notepad",
        "HTTPS://example.com/", "", "https://\xff"})
    opener.open(refused);
  // Comparing the whole list also proves that the refused addresses added nothing. The percent
  // escapes arrive unchanged, and the letter ö becomes a single UTF-16 unit.
  EXPECT_EQ(launched, (std::vector<std::wstring>{L"https://example.com/stra%C3%9Fe?q=1#f",
                                                 L"mailto:j\u00f6rg@example.com"}));
}

// --- cover cut-out -----------------------------------------------------------------------

constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();

// Owns the GDI region and deletes it at the end of the scope. Do not copy one: both copies would
// delete the same handle. A null handle is allowed and stands for "no region".
struct Region {
  explicit Region(HRGN handle) : handle(handle) {}
  ~Region() {
    if (handle) ::DeleteObject(handle);
  }
  // Asks whether the pixel is still part of the region, that is, not cut away by a hole.
  bool visible(int x, int y) const { return ::PtInRegion(handle, x, y) != 0; }
  HRGN handle;
};

// Builds the union of the rectangles and compares covered areas, so it does not matter how the
// expected area is split up or whether parts overlap. An empty list means that nothing is visible.
// The caller keeps ownership of the region.
bool same_region(HRGN region, std::vector<RECT> rects) {
  // CombineRgn needs a destination that already exists, so the union starts as an empty region.
  HRGN expected = ::CreateRectRgn(0, 0, 0, 0);
  for (const auto& r : rects) {
    HRGN part = ::CreateRectRgn(r.left, r.top, r.right, r.bottom);
    ::CombineRgn(expected, expected, part, RGN_OR);
    ::DeleteObject(part);
  }
  const bool same = ::EqualRgn(region, expected) != 0;
  ::DeleteObject(expected);
  return same;
}

// Right and bottom edges are exclusive, so the last pixel inside is 199, 99.
const RECT client{0, 0, 200, 100};

TEST(CutoutRegion, ZeroOneAndTwoHoles) {
  const Region none(cutout_region(client, {}));
  ASSERT_TRUE(none.handle);
  EXPECT_TRUE(same_region(none.handle, {client}));

  // The numbers are x, y, width and height: the hole spans x 10 to 39 and y 20 to 59. The points
  // below sit on both sides of those edges, where an error of one pixel would show.
  const Region one(cutout_region(client, {{10, 20, 30, 40}}));
  ASSERT_TRUE(one.handle);
  EXPECT_FALSE(one.visible(10, 20));
  EXPECT_FALSE(one.visible(39, 59));
  EXPECT_TRUE(one.visible(40, 59));
  EXPECT_TRUE(one.visible(39, 60));
  EXPECT_TRUE(one.visible(9, 20));

  // Overlapping holes, one reaching past the client area.
  const Region two(cutout_region(client, {{0, 0, 50, 50}, {40, 40, 500, 500}}));
  ASSERT_TRUE(two.handle);
  // The second hole runs to 540, 540 and is cut off at the client's 200, 100. What remains is the
  // strip right of the first hole above y 40, and the one below it left of x 40.
  EXPECT_TRUE(same_region(two.handle, {{50, 0, 200, 40}, {0, 50, 40, 100}}));

  // Empty holes remove nothing.
  const Region empty(cutout_region(client, {{5, 5, 0, 10}, {5, 5, 10, 0}}));
  EXPECT_TRUE(same_region(empty.handle, {client}));
}

TEST(CutoutRegion, EdgesNearTheIntegerLimitsSaturate) {
  // x + width would overflow 32 bits: the far edge stops at the limit, the hole is off the client.
  const Region past(cutout_region(client, {{int_max - 5, 0, 100, 10}, {int_min, int_min, int_max, int_max}}));
  ASSERT_TRUE(past.handle);
  // The second hole misses the client as well: int_min + int_max is -1, so it ends left of and
  // above the origin.
  EXPECT_TRUE(same_region(past.handle, {{0, 0, 200, 100}}));
  // Starting inside the client and running past the limit: cut to the right and bottom edges.
  const Region beyond(cutout_region(client, {{50, 10, int_max, int_max}}));
  ASSERT_TRUE(beyond.handle);
  // The hole takes everything from 50, 10 onwards, leaving the top ten rows and the 50 columns at
  // the left. A far edge that wrapped to a negative value would have left the client whole.
  EXPECT_TRUE(same_region(beyond.handle, {{0, 0, 200, 10}, {0, 10, 50, 100}}));
  // A hole from the far negative to the far positive side covers everything.
  const Region all(cutout_region(client, {{int_min, int_min, int_max, int_max}, {-1, -1, int_max, int_max}}));
  ASSERT_TRUE(all.handle);
  // The second hole does the covering: it starts at -1 and ends at int_max - 1, far beyond the
  // client. The first one stops at -1.
  EXPECT_TRUE(same_region(all.handle, {}));
}

// The pane's maths feeding the region: covers in logical pixels at 150 % become whole device
// pixels, grown outwards; absurd scales saturate instead of wrapping round.
TEST(CutoutRegion, FromThePaneCovers) {
  const commands::CoverRect covers[] = {{10.2, 0, 5, 5}, {0, 60, 20, 6}};
  const auto holes = whatsapp_browser::cover_holes(1.5, covers);
  ASSERT_TRUE(holes);
  const Region region(cutout_region(RECT{0, 0, 300, 150}, *holes));
  // The first cover spans x 10.2 to 15.2, times 1.5 that is 15.3 to 22.8, so 15 to 23; its height
  // of 5 gives 7.5 and so 8. The second spans y 60 to 66, exactly 90 to 99, and x 0 to 30.
  EXPECT_TRUE(
      same_region(region.handle,
                  {{0, 0, 15, 90}, {23, 0, 300, 8}, {15, 8, 300, 90}, {0, 99, 300, 150}, {30, 90, 300, 99}}));

  const commands::CoverRect huge[] = {{0, 0, 16000, 16000}};
  // 16000 times a million is 16 thousand million, well past the 32-bit limit of about 2.1 thousand
  // million, so width and height stop at int_max.
  const auto saturated = whatsapp_browser::cover_holes(1e6, huge);
  ASSERT_TRUE(saturated);
  EXPECT_EQ(saturated->front(), (DeviceRect{0, 0, int_max, int_max}));
  const Region nothing(cutout_region(RECT{0, 0, 300, 150}, *saturated));
  ASSERT_TRUE(nothing.handle);
  EXPECT_TRUE(same_region(nothing.handle, {}));
}

// On real windows: needs Wine's window driver, that is an X display.
class CutoutWindow : public ::testing::Test {
 protected:
  // Builds a main window with a 200 by 100 child as the host of the view, and a second top-level
  // window that is not the host's parent.
  void SetUp() override {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = ::DefWindowProcW;
    // The class stays registered for the whole process, so registering it again for the next test
    // is refused and the first registration goes on serving.
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"QuorinCutoutTest";
    ::RegisterClassW(&window_class);
    main_ = ::CreateWindowExW(0, L"QuorinCutoutTest", L"main", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                              nullptr, window_class.hInstance, nullptr);
    // The skip leaves SetUp at once, but TearDown still runs; the null handles are what it checks
    // for.
    if (!main_) GTEST_SKIP() << "no window driver (Wine without an X display)";
    other_ = ::CreateWindowExW(0, L"QuorinCutoutTest", L"other", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                               nullptr, window_class.hInstance, nullptr);
    host_ = ::CreateWindowExW(0, L"QuorinCutoutTest", L"", WS_CHILD, 0, 0, 200, 100, main_, nullptr,
                              window_class.hInstance, nullptr);
    ASSERT_TRUE(other_ && host_);
  }
  void TearDown() override {
    // The child goes first, because destroying the main window destroys its children too and would
    // leave host_ as a dead handle.
    for (HWND window : {host_, other_, main_})
      if (window) ::DestroyWindow(window);
  }
  // The window's region, or null when it has none.
  HRGN window_region() {
    // GetWindowRgn copies into a region that must already exist, and answers ERROR when the window
    // has none. The caller owns the returned copy, which is why the tests wrap it in Region.
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    if (::GetWindowRgn(host_, region) == ERROR) {
      ::DeleteObject(region);
      return nullptr;
    }
    return region;
  }

  HWND main_ = nullptr, other_ = nullptr, host_ = nullptr;
};

TEST_F(CutoutWindow, HolesBecomeTheWindowRegionAndNoHolesRemoveIt) {
  // The second hole takes the whole right half, x 100 to 199. What stays is the left half around
  // the small square from 10, 10 to 30, 30.
  ASSERT_TRUE(apply_cutout(host_, main_, {{10, 10, 20, 20}, {100, 0, 100, 100}}));
  const Region applied(window_region());
  ASSERT_TRUE(applied.handle);
  EXPECT_TRUE(
      same_region(applied.handle, {{0, 0, 100, 10}, {0, 10, 10, 30}, {30, 10, 100, 30}, {0, 30, 100, 100}}));

  // An empty list takes the region off the window altogether, instead of setting one that covers
  // all of it; the call still reports success.
  ASSERT_TRUE(apply_cutout(host_, main_, {}));
  const Region removed(window_region());
  EXPECT_FALSE(removed.handle);
}

TEST_F(CutoutWindow, NotAppliedOutsideTheMainWindowOrWithoutAClientArea) {
  const std::vector<DeviceRect> holes{{10, 10, 20, 20}};
  // The host has to be a window inside the given main window: a different top-level window, a null
  // host, and the main window passed as its own host are all refused.
  EXPECT_FALSE(apply_cutout(host_, other_, holes));
  EXPECT_FALSE(apply_cutout(nullptr, main_, holes));
  EXPECT_FALSE(apply_cutout(main_, main_, holes));
  // The refused calls must not have set a region on the host as a side effect.
  const Region untouched(window_region());
  EXPECT_FALSE(untouched.handle);

  // Shrinks the host to zero by zero without moving it. With no client area there is nothing to
  // cut holes from, so even the right pair of windows gets false.
  ASSERT_TRUE(::SetWindowPos(host_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER));
  EXPECT_FALSE(apply_cutout(host_, main_, holes));
}

}  // namespace
}  // namespace quorin::platform::windows
