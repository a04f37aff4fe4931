#include "commands/erp_url.hpp"

#include <gtest/gtest.h>

namespace quorin {
namespace {

TEST(ErpUrl, Test) {
  const struct {
    const char* url;
    bool erp;
  } cases[] = {
      {"https://erp.quorin.example/", true},
      {"https://ERP.Quorin.Example:443/login?x#y", true},
      {"blob:https://erp.quorin.example/6f1c3a2e-0000-4000-8000-000000000000", true},
      {"https://erp.quorin.example:444/", false},
      {"http://erp.quorin.example/", false},
      {"https://u@erp.quorin.example/", false},
      {"https://:p@erp.quorin.example/", false},
      {"https://erp.quorin.example.evil.example/", false},
      {"blob:https://other.example/x", false},
      {"blob:null/x", false},
      {"data:text/html,hi", false},
      {"about:blank", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_erp_url(c.url), c.erp) << c.url;
}

}  // namespace
}  // namespace quorin
