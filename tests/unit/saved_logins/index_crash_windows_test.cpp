// The crash-consistency test of the index on Windows: a writer process that keeps replacing the
// index is terminated at random moments; every time the index must be exactly the old or the new
// list. (index_crash_test.cpp is the POSIX form.)
#include "index_contents.hpp"
#include "saved_logins/index_file.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

namespace quorin::saved_logins {
namespace {

struct Writer {
  PROCESS_INFORMATION process{};
  HANDLE ready = nullptr;  // the read end of the writer's stdout

  ~Writer() {
    for (HANDLE handle : {process.hProcess, process.hThread, ready})
      if (handle) ::CloseHandle(handle);
  }
  bool start(const std::filesystem::path& index) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&ready, &write_end, &inherit, 0)) return false;
    ::SetHandleInformation(ready, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    std::wstring command =
        L"\"" + std::filesystem::path(QUORIN_INDEX_WRITER).wstring() + L"\" \"" + index.wstring() + L"\"";
    const bool created = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          nullptr, &startup, &process);
    ::CloseHandle(write_end);
    return created;
  }
  bool read_byte() {
    char byte = 0;
    DWORD n = 0;
    return ::ReadFile(ready, &byte, 1, &n, nullptr) && n == 1;
  }
};

TEST(IndexCrashConsistency, TerminatedWriterLeavesTheOldOrTheNewIndex) {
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
  for (int round = 0; round < 100; ++round) {
    Writer writer;
    ASSERT_TRUE(writer.start(index));
    // Past start-up and zero to two completed saves, then somewhere inside the next one(s).
    bool started = writer.read_byte();
    for (int saves = saves_first(random); started && saves > 0; --saves) started = writer.read_byte();
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ASSERT_TRUE(::TerminateProcess(writer.process.hProcess, 137));
    ASSERT_TRUE(started) << "the writer stopped early";
    ASSERT_EQ(::WaitForSingleObject(writer.process.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(::GetExitCodeProcess(writer.process.hProcess, &code));
    ASSERT_EQ(code, 137u) << "the writer stopped by itself in round " << round;

    const auto text = testing::read_file(index);
    ASSERT_TRUE(text.has_value()) << "index missing after round " << round;
    ASSERT_TRUE(*text == short_text || *text == long_text)
        << "round " << round << ": index of " << text->size() << " bytes is neither list";
    ASSERT_TRUE(load_index(index).has_value());
    if (*text != previous) ++changes;
    previous = *text;
    std::error_code ignored;
    std::filesystem::remove(
        temp.path() / ("saved-login-accounts." + std::to_string(writer.process.dwProcessId) + ".tmp"),
        ignored);
  }
  // Kills that all landed before the first rename would prove nothing.
  EXPECT_GT(changes, 5);
}

}  // namespace
}  // namespace quorin::saved_logins
