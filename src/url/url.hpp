// WHATWG URL parsing, serialisation and origins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorin::url {

// A parsed URL. Every getter returns what the URL API's attribute of the same name returns.
class Url {
 public:
  enum class HostKind : std::uint8_t { None, Empty, Domain, Opaque, Ipv4, Ipv6 };

  std::string href() const;
  std::string origin() const;
  std::string protocol() const { return scheme_ + ':'; }
  const std::string& scheme() const { return scheme_; }
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  std::string host() const;
  // The serialised host; IPv6 addresses keep their brackets.
  const std::string& hostname() const { return host_; }
  std::string port() const;
  std::optional<std::uint16_t> port_number() const { return port_; }
  const std::string& pathname() const { return path_; }
  std::string search() const;
  std::string hash() const;
  bool has_opaque_path() const { return opaque_path_; }
  bool is_special() const { return special_; }
  HostKind host_kind() const { return host_kind_; }

 private:
  friend class Parser;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::string host_;  // serialised; empty for HostKind::None and HostKind::Empty
  // Non-opaque: each segment preceded by '/', so "" is the empty list and "/" one empty segment.
  // Opaque: the path text as it is serialised.
  std::string path_;
  std::string query_;
  std::string fragment_;
  std::optional<std::uint16_t> port_;
  HostKind host_kind_ = HostKind::None;
  bool has_query_ = false;
  bool has_fragment_ = false;
  bool opaque_path_ = false;
  bool special_ = false;
};

// Parses UTF-8 input against an optional base. Malformed UTF-8 is read as U+FFFD.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);
// Parses `base` first; fails when the base does not parse.
std::optional<Url> parse(std::string_view input, std::string_view base);

// The default port of a special scheme, if it has one.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace quorin::url
