// Parses arbitrary bytes as a URL, alone and against a fixed base, and checks that a parsed URL's
// href parses back to the same href.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/pattern.hpp"
#include "url/url.hpp"

namespace {

void check_round_trip(const quorin::url::Url& url) {
  const std::string href = url.href();
  const auto again = quorin::url::parse(href);
  if (!again || again->href() != href) {
    std::fprintf(stderr, "href does not round-trip: %s -> %s\n", href.c_str(),
                 again ? again->href().c_str() : "(failure)");
    std::abort();
  }
  // The getters and the origin must be computable for every parsed URL.
  (void)url.origin();
  (void)url.host();
  (void)url.search();
  (void)url.hash();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto base = quorin::url::parse("https://example.org/a/b?c#d");
  static const quorin::url::UrlPattern all("https://erp.quorin.example/*");
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (auto url = quorin::url::parse(input)) {
    check_round_trip(*url);
    (void)all.matches(*url);
  }
  if (auto url = quorin::url::parse(input, &*base)) check_round_trip(*url);
  (void)quorin::url::UrlPattern::parse(input);
  return 0;
}
