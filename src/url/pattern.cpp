#include "url/pattern.hpp"

#include <stdexcept>

namespace quorin::url {

std::optional<UrlPattern> UrlPattern::parse(std::string_view pattern) {
  std::string_view literal = pattern;
  bool prefix = false;
  if (literal.ends_with("/*")) {
    literal.remove_suffix(1);
    prefix = true;
  }
  // Characters with a meaning of their own in pattern syntax (groups, modifiers, escapes) and the
  // parts this matcher does not model are refused instead of being read literally.
  const auto scheme_end = literal.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  const std::string_view after_scheme = literal.substr(scheme_end + 3);
  if (after_scheme.find_first_of("*?#@\\(){}+") != std::string_view::npos) return std::nullopt;
  const auto path_start = after_scheme.find('/');
  if (path_start == std::string_view::npos) return std::nullopt;
  if (after_scheme.substr(path_start).find(':') != std::string_view::npos) return std::nullopt;

  auto url = url::parse(literal);
  // Only canonical text is accepted, so that what the pattern says is exactly what it matches.
  if (!url || !url->is_special() || url->scheme() == "file" || url->href() != literal) return std::nullopt;

  UrlPattern p;
  p.text_ = std::string(pattern);
  p.scheme_ = url->scheme();
  p.host_ = url->hostname();
  p.port_ = url->port_number();
  p.path_ = url->pathname();
  p.prefix_ = prefix;
  return p;
}

UrlPattern::UrlPattern(std::string_view pattern) {
  auto p = parse(pattern);
  if (!p) throw std::invalid_argument("unsupported URL pattern: " + std::string(pattern));
  *this = std::move(*p);
}

bool UrlPattern::matches(const Url& url) const {
  if (url.scheme() != scheme_ || url.hostname() != host_ || url.port_number() != port_) return false;
  if (url.host_kind() == Url::HostKind::None || url.has_opaque_path()) return false;
  if (!url.username().empty() || !url.password().empty()) return false;
  const std::string& path = url.pathname();
  return prefix_ ? path.starts_with(path_) : path == path_;
}

}  // namespace quorin::url
