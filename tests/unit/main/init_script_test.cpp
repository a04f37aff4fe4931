#include "main/init_script.hpp"
#include "quorin_scripts/scripts.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorin {
namespace {

TEST(InitScript, CallsTrimmedBridgeWithVersionLiteral) {
  EXPECT_EQ(compose_init_script("  \n((version) => {})\n\n", "0.1.21"), "((version) => {})(\"0.1.21\");");
  EXPECT_EQ(compose_init_script("(v) => v", "a\"b"), "(v) => v(\"a\\\"b\");");
  const std::string script = compose_init_script(scripts::bridge_js, "0.1.21");
  EXPECT_EQ(script.substr(script.size() - 11), "(\"0.1.21\");");
  EXPECT_EQ(script.find("@QUORIN_ERP_ORIGIN@"), std::string::npos) << "origin not filled in at build time";
  EXPECT_NE(script.find("\"https://erp.quorin.example\""), std::string::npos);
}

}  // namespace
}  // namespace quorin
