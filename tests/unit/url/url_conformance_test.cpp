// Runs every case of the web-platform-tests URL data set against the parser.
//
// urltestdata-javascript-only.json is not run: its input holds lone UTF-16 surrogates, which a
// UTF-8 string cannot carry, so the case does not exist for this parser's input type.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "url/internal.hpp"
#include "url/url.hpp"

namespace {

using nlohmann::json;

// Cases known to fail, keyed by input, each with its reason. Kept exact: a listed case that passes
// fails the test as well. Empty while every case passes.
const std::map<std::string, std::string>& known_failures() {
  static const std::map<std::string, std::string> cases = {};
  return cases;
}

// Whether a case may reach the IDNA step: a non-ASCII byte, or a percent-encoded one, in its input
// or base. Only used where that step cannot run (Windows without its system ICU, such as Wine).
bool may_need_idna(const json& c) {
  auto non_ascii = [](const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte >= 0x80) return true;
      if (byte == '%' && i + 1 < text.size() && std::string_view("89abcdefABCDEF").find(text[i + 1]) != std::string_view::npos)
        return true;
    }
    return false;
  };
  return non_ascii(c["input"].get<std::string>()) ||
         (c.contains("base") && c["base"].is_string() && non_ascii(c["base"].get<std::string>()));
}

std::string describe(const json& c) {
  std::string s = "input=" + c["input"].dump();
  if (c.contains("base") && !c["base"].is_null()) s += " base=" + c["base"].dump();
  return s;
}

// Returns an empty string when the case passes, otherwise what differed.
std::string run_case(const json& c) {
  const std::string input = c["input"].get<std::string>();
  std::optional<quorin::url::Url> url;
  if (c.contains("base") && !c["base"].is_null()) {
    url = quorin::url::parse(input, std::string_view(c["base"].get<std::string>()));
  } else {
    url = quorin::url::parse(input);
  }
  if (c.value("failure", false)) return url ? "parsed as " + url->href() + ", expected failure" : "";
  if (!url) return "failed to parse";
  std::string diff;
  auto check = [&](const char* key, const std::string& got) {
    if (!c.contains(key)) return;
    const std::string want = c[key].get<std::string>();
    if (got != want) diff += std::string(" ") + key + ": got \"" + got + "\" want \"" + want + "\";";
  };
  check("href", url->href());
  check("origin", url->origin());
  check("protocol", url->protocol());
  check("username", url->username());
  check("password", url->password());
  check("host", url->host());
  check("hostname", url->hostname());
  check("port", url->port());
  check("pathname", url->pathname());
  check("search", url->search());
  check("hash", url->hash());
  return diff;
}

TEST(url_conformance, WptUrlTestData) {
  std::ifstream in(QUORIN_FIXTURES_DIR "/wpt/urltestdata.json");
  ASSERT_TRUE(in) << "cannot open urltestdata.json";
  const json data = json::parse(in);

  const bool idna = quorin::url::detail::idna_available();
  int passed = 0, failed = 0, skipped = 0;
  std::vector<std::string> unexpected, stale;
  for (const json& c : data) {
    if (!c.is_object()) continue;  // comments
    const std::string input = c["input"].get<std::string>();
    const std::string diff = run_case(c);
    if (!diff.empty() && !idna && may_need_idna(c)) {
      ++skipped;
      continue;
    }
    const auto known = known_failures().find(input);
    if (diff.empty()) {
      ++passed;
      if (known != known_failures().end()) stale.push_back(describe(c));
    } else {
      ++failed;
      std::printf("FAIL %s:%s\n", describe(c).c_str(), diff.c_str());
      if (known == known_failures().end()) unexpected.push_back(describe(c) + ":" + diff);
    }
  }
  if (skipped) std::printf("no IDNA processor here: %d cases with non-ASCII input not judged\n", skipped);
  std::printf("%d passed, %d failed\n", passed, failed);
  std::fflush(stdout);

  EXPECT_GT(passed, 800);
  for (const auto& u : unexpected) ADD_FAILURE() << "unexpected failure: " << u;
  for (const auto& s : stale) ADD_FAILURE() << "listed as a known failure but passes: " << s;
}

}  // namespace
