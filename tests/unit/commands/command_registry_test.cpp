#include "commands/command_registry.hpp"
#include "support/fake_platform.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace quorin::commands {
namespace {

using nlohmann::json;

class Registry : public ::testing::Test {
 protected:
  Result call(CommandRegistry& registry, const std::string& command, const char* args,
              std::shared_ptr<platform::WebView> caller) {
    std::promise<Result> settled;
    auto future = settled.get_future();
    registry.invoke({command, RawArgs{json::parse(args), false}, CallContext{std::move(caller)}},
                    [&settled](Result r) { settled.set_value(std::move(r)); });
    return future.get();
  }

  runtime::Runtime runtime_{2, 1};
  testing::FakeShell shell_;
  std::shared_ptr<testing::FakeWebView> login_ = shell_.add_view("main", "https://erp.quorin.example/login");
};

TEST_F(Registry, RunsTheBodyWithDecodedArgsOnTheRuntime) {
  CommandBodies bodies;
  std::thread::id body_thread;
  bodies.saved_login_read = [&](SavedLoginReadArgs args, CallContext context) -> asio::awaitable<Result> {
    body_thread = std::this_thread::get_id();
    co_return Result::ok(json{{"email", args.email}, {"caller", context.caller->label()}});
  };
  CommandRegistry registry(runtime_, std::move(bodies));
  const Result result = call(registry, "saved_login_read", R"({"email":"a@b.c","x":1})", login_);
  ASSERT_TRUE(result.is_ok()) << result.message();
  EXPECT_EQ(result.value(), json::parse(R"({"email":"a@b.c","caller":"main"})"));
  EXPECT_NE(body_thread, std::this_thread::get_id());
}

TEST_F(Registry, GatesInOrderAccessThenDecodingThenBody) {
  CommandBodies bodies;
  int runs = 0;
  bodies.whatsapp_bind = [&](WhatsappBindArgs, CallContext) -> asio::awaitable<Result> {
    ++runs;
    co_return Result::fail("当前窗口无法授权 WhatsApp 浏览器。");
  };
  CommandRegistry registry(runtime_, std::move(bodies));
  const auto other_host = shell_.add_view("other", "https://other.example/");
  const auto unknown_url = std::make_shared<testing::FakeWebView>("main", std::nullopt);

  EXPECT_EQ(call(registry, "whatsapp_bind", "{}", other_host).message(), "Command whatsapp_bind not allowed by ACL");
  EXPECT_EQ(call(registry, "whatsapp_bind", "{}", unknown_url).message(), "Command whatsapp_bind not allowed by ACL");
  EXPECT_EQ(call(registry, "whatsapp_bind", "{}", nullptr).message(), "Command whatsapp_bind not allowed by ACL");
  EXPECT_EQ(call(registry, "no_such_command", "{}", login_).message(), "Command no_such_command not allowed by ACL");
  EXPECT_EQ(call(registry, "whatsapp_bind", "{}", login_).message(),
            "invalid args `ticket` for command `whatsapp_bind`: command whatsapp_bind missing required key ticket");
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(call(registry, "whatsapp_bind", R"({"ticket":"t"})", login_).message(), "当前窗口无法授权 WhatsApp 浏览器。");
  EXPECT_EQ(runs, 1);
}

TEST_F(Registry, MissingOrThrowingBodyNeverSucceeds) {
  CommandBodies bodies;
  bodies.saved_login_remove = [](SavedLoginRemoveArgs, CallContext) -> asio::awaitable<Result> {
    throw std::runtime_error("boom");
    co_return Result::ok(nullptr);
  };
  CommandRegistry registry(runtime_, std::move(bodies));
  const Result missing = call(registry, "saved_logins", "{}", login_);
  EXPECT_FALSE(missing.is_ok());
  EXPECT_EQ(missing.message(), "Command saved_logins is not available in this build");
  const Result thrown = call(registry, "saved_login_remove", R"({"email":"a@b.c"})", login_);
  EXPECT_FALSE(thrown.is_ok());
  EXPECT_EQ(thrown.message(), "Command saved_login_remove failed");  // the exception's text stays inside
}

TEST_F(Registry, CallsRunConcurrently) {
  // Two calls of one command are not serialised by the registry: the first waits for the second.
  CommandBodies bodies;
  std::promise<void> second_started;
  auto second = second_started.get_future().share();
  bodies.saved_login_read = [&, second](SavedLoginReadArgs args, CallContext) -> asio::awaitable<Result> {
    if (args.email == "first")
      second.wait();
    else
      second_started.set_value();
    co_return Result::ok(args.email);
  };
  CommandRegistry registry(runtime_, std::move(bodies));
  std::promise<Result> first;
  registry.invoke({"saved_login_read", RawArgs{json::parse(R"({"email":"first"})"), false}, CallContext{login_}},
                  [&](Result r) { first.set_value(std::move(r)); });
  EXPECT_EQ(call(registry, "saved_login_read", R"({"email":"second"})", login_).value(), "second");
  EXPECT_EQ(first.get_future().get().value(), "first");
}

}  // namespace
}  // namespace quorin::commands
