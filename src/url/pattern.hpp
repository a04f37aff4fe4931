// Page URL patterns of the access rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace quorin::url {

// A URL pattern in the one shape the access rules use, not the full pattern syntax: a canonical
// special URL "scheme://host[:port]/path" whose path is either literal or ends in "/*". The
// scheme, host and port must equal the pattern's (no port means the default port), user name and
// password must be empty, the path must equal the literal path or, for "/*", start with the text
// before the "*". Query and fragment are not looked at. Any other pattern text is refused rather
// than guessed at.
class UrlPattern {
 public:
  // Throws std::invalid_argument for a pattern outside the supported shape.
  explicit UrlPattern(std::string_view pattern);
  static std::optional<UrlPattern> parse(std::string_view pattern);

  bool matches(const Url& url) const;
  const std::string& text() const { return text_; }

 private:
  UrlPattern() = default;

  std::string text_;
  std::string scheme_;
  std::string host_;
  std::optional<std::uint16_t> port_;
  std::string path_;  // the literal path, or the prefix before "*"
  bool prefix_ = false;
};

}  // namespace quorin::url
