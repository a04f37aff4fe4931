/*
 * Turns URL text into a canonical Url and rebuilds strings from its parts. Parsing first trims and
 * repairs the text, then runs a byte-driven state machine that fills one Url, copying whatever a
 * relative reference omits from the optional base. Percent-encoding, dot segments, default ports
 * and drive letters are settled during that pass, so the accessors at the end merely join stored
 * fields. Flags stored beside the strings tell an absent query, fragment or host from an empty
 * one, and serialisation depends on them. A failure in any state yields nullopt, with no partial
 * result.
 */
#include "url/url.hpp"

#include <array>
#include <utility>

#include "url/internal.hpp"

namespace quorin::url {

using detail::append_encoded;
using detail::ascii_lower;
using detail::EncodeSet;
using detail::is_ascii_alpha;
using detail::is_ascii_digit;

namespace {

constexpr int kEof = -1;

// A scheme listed here changes parsing as well as the port: backslashes count as slashes, an empty
// host is refused outside file URLs, and the path gets at least "/".
struct SpecialScheme {
  std::string_view name;
  int port;  // -1: none (file)
};
constexpr std::array<SpecialScheme, 6> kSpecial{
    {{"ftp", 21}, {"file", -1}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}}};

const SpecialScheme* find_special(std::string_view scheme) {
  for (const auto& s : kSpecial)
    if (s.name == scheme) return &s;
  return nullptr;
}

// "C:" or "C|".
bool is_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_drive_letter(std::string_view s) { return is_drive_letter(s) && s[1] == ':'; }
bool starts_with_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_drive_letter(s.substr(0, 2))) return false;
  // The pair must be a whole segment: "C|" and "C|/x" qualify, while "C|x" is an ordinary name.
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Folds the case of `a` alone, so `lower` must already be lower case.
bool ieq(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(static_cast<unsigned char>(a[i])) != static_cast<unsigned char>(lower[i])) return false;
  return true;
}
// Percent-encoded dots count as dots in either letter case, so "%2E" cannot carry a dot segment
// past path normalisation.
bool is_single_dot(std::string_view s) { return s == "." || ieq(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || ieq(s, ".%2e") || ieq(s, "%2e.") || ieq(s, "%2e%2e");
}

// Tab and newlines are dropped anywhere; C0 controls and spaces are trimmed at both ends.
// Returns a view of `input` when nothing needs changing, otherwise a view of `storage`.
std::string_view preprocess(std::string_view input, std::string& storage) {
  std::size_t b = 0, e = input.size();
  while (b < e && static_cast<unsigned char>(input[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(input[e - 1]) <= 0x20) --e;
  input = input.substr(b, e - b);
  // Text that is valid UTF-8 and free of tabs and newlines is returned without a copy, so the
  // result then lives only as long as the caller's buffer.
  bool clean = detail::is_valid_utf8(input);
  if (clean) {
    for (char c : input)
      if (c == '\t' || c == '\n' || c == '\r') {
        clean = false;
        break;
      }
  }
  if (clean) return input;
  // Stripping has to come before the UTF-8 repair. The bytes C3 09 A9 become the valid pair C3 A9
  // once the tab is gone; repairing first would turn both halves into replacement characters.
  std::string stripped;
  stripped.reserve(input.size());
  for (char c : input)
    if (c != '\t' && c != '\n' && c != '\r') stripped.push_back(c);
  storage.clear();
  storage.reserve(stripped.size() + 8);
  detail::append_utf8_sanitized(storage, stripped);
  return storage;
}

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  const SpecialScheme* s = find_special(scheme);
  // Unknown schemes and file both give nullopt, so the port parser keeps whatever explicit number
  // such a URL has.
  if (!s || s->port < 0) return std::nullopt;
  return static_cast<std::uint16_t>(s->port);
}

// One-shot state machine over preprocessed text. It reads bytes instead of code points, which
// works because the delimiters are ASCII and the bytes of a multi-byte UTF-8 character are 0x80 or
// above. Both the viewed text and `base` must outlive run().
class Parser {
 public:
  Parser(std::string_view in, const Url* base) : in_(in), base_(base) {}

  std::optional<Url> run();

 private:
  enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment
  };

  // Positions outside the text read as kEof. Bytes are widened through unsigned char, so a byte
  // such as 0xFF gives 255 and cannot be mistaken for -1.
  int at(std::ptrdiff_t i) const {
    return (i >= 0 && static_cast<std::size_t>(i) < in_.size()) ? static_cast<unsigned char>(in_[i]) : kEof;
  }
  // The input after the current code point.
  std::string_view remaining() const {
    // At the end of input p_ equals the size and `next` is one past it, where substr would throw,
    // hence the check. A position of -1 gives 0, the whole text.
    const auto next = static_cast<std::size_t>(p_ + 1);
    return next <= in_.size() ? in_.substr(next) : std::string_view{};
  }
  bool is_slash(int c) const { return c == '/' || (url_.special_ && c == '\\'); }

  // Scheme and special flag change together, because slash handling, host parsing and query
  // encoding read the flag and not the name.
  void set_scheme(std::string scheme) {
    url_.scheme_ = std::move(scheme);
    url_.special_ = find_special(url_.scheme_) != nullptr;
  }
  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.host_kind_ = base_->host_kind_;
    url_.port_ = base_->port_;
  }
  // Removes the last segment with its slash: "/a/b" becomes "/a", and "/a" becomes empty. A file
  // path that is just a drive, "/C:", stays, so ".." cannot climb above the drive. An empty path
  // is left alone.
  void shorten_path() {
    std::string& path = url_.path_;
    if (url_.scheme_ == "file" && path.size() == 3 && path[0] == '/' &&
        is_normalized_drive_letter(std::string_view(path).substr(1)))
      return;
    const auto slash = path.rfind('/');
    if (slash != std::string::npos) path.resize(slash);
  }
  bool path_empty() const { return url_.path_.empty(); }
  // Replaces host text and kind together, and leaves both untouched on failure. The special flag
  // must be set beforehand, since it chooses between domain and opaque-host parsing.
  bool set_host(std::string_view text) {
    auto host = detail::parse_host(text, !url_.special_);
    if (!host) return false;
    switch (host->type) {
      case detail::HostType::Domain:
        url_.host_kind_ = Url::HostKind::Domain;
        break;
      case detail::HostType::Opaque:
        url_.host_kind_ = host->text.empty() ? Url::HostKind::Empty : Url::HostKind::Opaque;
        break;
      case detail::HostType::Ipv4:
        url_.host_kind_ = Url::HostKind::Ipv4;
        break;
      case detail::HostType::Ipv6:
        url_.host_kind_ = Url::HostKind::Ipv6;
        break;
    }
    url_.host_ = std::move(host->text);
    return true;
  }
  void set_empty_host() {
    url_.host_.clear();
    url_.host_kind_ = Url::HostKind::Empty;
  }
  // The flag records that a "?" was present even if nothing follows it. Clearing matters because a
  // relative reference may already have copied the base's query into query_.
  void begin_query(State& state) {
    url_.has_query_ = true;
    url_.query_.clear();
    state = State::Query;
  }
  void begin_fragment(State& state) {
    url_.has_fragment_ = true;
    url_.fragment_.clear();
    state = State::Fragment;
  }

  std::string_view in_;
  const Url* base_;
  Url url_;
  // Signed, because states step back to -1 to have the loop reread the first byte.
  std::ptrdiff_t p_ = 0;
};

std::optional<Url> Parser::run() {
  State state = State::SchemeStart;
  // Collects the scheme, host, port or path segment being read. A state that finishes with it must
  // clear it before the next one starts; the drive-letter case in FileHost is the deliberate
  // exception.
  std::string buffer;
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  std::size_t authority_start = 0;  // where the authority's user info or host text begins

  // The increment runs after each state, so `--p_` hands the same byte to the next state and
  // `++p_` skips one more. The end of input is processed as a byte of its own.
  for (p_ = 0;; ++p_) {
    const int c = at(p_);
    switch (state) {
      case State::SchemeStart:
        if (c != kEof && is_ascii_alpha(static_cast<unsigned char>(c))) {
          buffer.push_back(static_cast<char>(ascii_lower(static_cast<unsigned char>(c))));
          state = State::Scheme;
        } else {
          state = State::NoScheme;
          --p_;
        }
        break;

      case State::Scheme:
        if (c != kEof &&
            (is_ascii_alpha(static_cast<unsigned char>(c)) || is_ascii_digit(static_cast<unsigned char>(c)) ||
             c == '+' || c == '-' || c == '.')) {
          buffer.push_back(static_cast<char>(ascii_lower(static_cast<unsigned char>(c))));
        } else if (c == ':') {
          // The buffer is moved from here, which leaves its content unspecified, so it is cleared
          // explicitly.
          set_scheme(std::move(buffer));
          buffer.clear();
          if (url_.scheme_ == "file") {
            state = State::File;
          } else if (url_.special_ && base_ && base_->scheme_ == url_.scheme_) {
            state = State::SpecialRelativeOrAuthority;
          } else if (url_.special_) {
            state = State::SpecialAuthoritySlashes;
          } else if (remaining().starts_with('/')) {
            state = State::PathOrAuthority;
            ++p_;
          } else {
            url_.opaque_path_ = true;
            state = State::OpaquePath;
          }
        } else {
          buffer.clear();
          state = State::NoScheme;
          // What looked like a scheme had no colon, as in "foo/bar", so reading restarts from the
          // first byte as a relative reference.
          p_ = -1;
        }
        break;

      case State::NoScheme:
        // A base with an opaque path has no hierarchy to resolve against, so it accepts nothing
        // but a fragment: "#x" on "mailto:a" gives "mailto:a#x".
        if (!base_ || (base_->opaque_path_ && c != '#')) return std::nullopt;
        if (base_->opaque_path_ && c == '#') {
          set_scheme(base_->scheme_);
          url_.path_ = base_->path_;
          url_.opaque_path_ = true;
          url_.has_query_ = base_->has_query_;
          url_.query_ = base_->query_;
          begin_fragment(state);
        } else if (base_->scheme_ != "file") {
          state = State::Relative;
          --p_;
        } else {
          state = State::File;
          --p_;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && remaining().starts_with('/')) {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p_;
        } else {
          state = State::Relative;
          --p_;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
          authority_start = static_cast<std::size_t>(p_ + 1);
        } else {
          state = State::Path;
          --p_;
        }
        break;

      case State::Relative:
        set_scheme(base_->scheme_);
        if (c == '/') {
          state = State::RelativeSlash;
        } else if (url_.special_ && c == '\\') {
          state = State::RelativeSlash;
        } else {
          // Starts as a full copy of the base without its fragment, which is the final answer for
          // empty input. The branches below then replace the query, start a fragment, or replace
          // the last segment.
          copy_authority_from_base();
          url_.path_ = base_->path_;
          url_.has_query_ = base_->has_query_;
          url_.query_ = base_->query_;
          if (c == '?') {
            begin_query(state);
          } else if (c == '#') {
            begin_fragment(state);
          } else if (c != kEof) {
            url_.has_query_ = false;
            url_.query_.clear();
            shorten_path();
            state = State::Path;
            --p_;
          }
        }
        break;

      case State::RelativeSlash:
        if (url_.special_ && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
          authority_start = static_cast<std::size_t>(p_ + 1);
        } else {
          copy_authority_from_base();
          state = State::Path;
          --p_;
        }
        break;

      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining().starts_with('/'))
          ++p_;
        else
          --p_;
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          authority_start = static_cast<std::size_t>(p_);
          --p_;
        }
        break;

      case State::Authority:
        if (c == '@') {
          // Everything from authority_start up to here is user info (earlier '@' included).
          std::string_view info = in_.substr(authority_start, static_cast<std::size_t>(p_) - authority_start);
          if (at_sign_seen) {
            // A second '@': the earlier text has already been consumed; what precedes this one
            // joins it, with the earlier '@' encoded.
            (password_token_seen ? url_.password_ : url_.username_) += "%40";
          }
          at_sign_seen = true;
          for (char ch : info) {
            // The first colon separates name from password and is dropped; later colons go to the
            // password through the encoder.
            if (ch == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url_.password_ : url_.username_,
                           static_cast<unsigned char>(ch), EncodeSet::Userinfo);
          }
          authority_start = static_cast<std::size_t>(p_ + 1);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url_.special_ && c == '\\')) {
          if (at_sign_seen && static_cast<std::size_t>(p_) == authority_start) return std::nullopt;
          // The authority has been scanned to its end, so the position goes back to just before
          // the host text, and the loop's increment lands on its first byte.
          p_ = static_cast<std::ptrdiff_t>(authority_start) - 1;
          state = State::Host;
        }
        break;

      case State::Host:
        // Colons within brackets belong to an IPv6 address: "[::1]:80" keeps "[::1]" in the buffer
        // and switches to the port at the last colon.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return std::nullopt;
          if (!set_host(buffer)) return std::nullopt;
          buffer.clear();
          state = State::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url_.special_ && c == '\\')) {
          // The delimiter is left for PathStart, which needs to see whether a path, query or
          // fragment follows.
          --p_;
          if (url_.special_ && buffer.empty()) return std::nullopt;
          if (!set_host(buffer)) return std::nullopt;
          buffer.clear();
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::Port:
        if (c != kEof && is_ascii_digit(static_cast<unsigned char>(c))) {
          buffer.push_back(static_cast<char>(c));
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url_.special_ && c == '\\')) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              // Checked per digit, so the sum stays at or below 65535 * 10 + 9 and a long digit
              // string cannot overflow. Leading zeros are harmless: "00080" is 80.
              if (port > 65535) return std::nullopt;
            }
            const auto def = default_port(url_.scheme_);
            if (def && *def == port)
              url_.port_.reset();
            else
              url_.port_ = static_cast<std::uint16_t>(port);
            buffer.clear();
          }
          state = State::PathStart;
          --p_;
        } else {
          return std::nullopt;
        }
        break;

      case State::File:
        // Set here as well because a relative reference with a file base arrives without passing
        // through the Scheme state.
        set_scheme("file");
        set_empty_host();
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base_ && base_->scheme_ == "file") {
          url_.host_ = base_->host_;
          url_.host_kind_ = base_->host_kind_;
          url_.path_ = base_->path_;
          url_.has_query_ = base_->has_query_;
          url_.query_ = base_->query_;
          if (c == '?') {
            begin_query(state);
          } else if (c == '#') {
            begin_fragment(state);
          } else if (c != kEof) {
            url_.has_query_ = false;
            url_.query_.clear();
            if (!starts_with_drive_letter(in_.substr(static_cast<std::size_t>(p_))))
              shorten_path();
            else
              url_.path_.clear();
            state = State::Path;
            --p_;
          }
        } else {
          state = State::Path;
          --p_;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
          authority_start = static_cast<std::size_t>(p_ + 1);
        } else {
          if (base_ && base_->scheme_ == "file") {
            url_.host_ = base_->host_;
            url_.host_kind_ = base_->host_kind_;
            const std::string_view rest =
                c == kEof ? std::string_view{} : in_.substr(static_cast<std::size_t>(p_));
            if (!starts_with_drive_letter(rest)) {
              // The base's first segment, when it is a normalised drive letter.
              const std::string& bp = base_->path_;
              if (bp.size() >= 3 && bp[0] == '/' &&
                  is_normalized_drive_letter(std::string_view(bp).substr(1, 2)) &&
                  (bp.size() == 3 || bp[3] == '/'))
                url_.path_ = bp.substr(0, 3);
            }
          }
          state = State::Path;
          --p_;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p_;
          if (is_drive_letter(buffer)) {
            // Drive-letter quirk: the buffer is kept and becomes the first path segment.
            state = State::Path;
          } else if (buffer.empty()) {
            set_empty_host();
            state = State::PathStart;
          } else {
            if (!set_host(buffer)) return std::nullopt;
            if (url_.host_ == "localhost") set_empty_host();
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::PathStart:
        if (url_.special_) {
          state = State::Path;
          if (c != '/' && c != '\\') --p_;
        } else if (c == '?') {
          begin_query(state);
        } else if (c == '#') {
          begin_fragment(state);
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --p_;
        }
        break;

      case State::Path:
        if (c == kEof || is_slash(c) || c == '?' || c == '#') {
          const bool slash = is_slash(c);
          // The slash before a segment is written with the segment, not when it is read. A dot
          // segment at the end therefore has to add its own: "/a/b/.." is cut to "/a" and becomes
          // "/a/", whereas in "/a/b/../c" the slash comes with "c".
          if (is_double_dot(buffer)) {
            shorten_path();
            if (!slash) url_.path_.push_back('/');
          } else if (is_single_dot(buffer) && !slash) {
            url_.path_.push_back('/');
          } else if (!is_single_dot(buffer)) {
            // Only the first segment of a file path can be a drive, and "C|" is rewritten to "C:"
            // so that the later drive checks recognise it.
            if (url_.scheme_ == "file" && path_empty() && is_drive_letter(buffer)) buffer[1] = ':';
            url_.path_.push_back('/');
            url_.path_ += buffer;
          }
          buffer.clear();
          if (c == '?') begin_query(state);
          if (c == '#') begin_fragment(state);
        } else {
          append_encoded(buffer, static_cast<unsigned char>(c), EncodeSet::Path);
        }
        break;

      case State::OpaquePath:
        if (c == '?') {
          begin_query(state);
        } else if (c == '#') {
          begin_fragment(state);
        } else if (c == ' ') {
          // A space right before the query or fragment would be lost to trimming on reparse.
          const std::string_view rest = remaining();
          if (rest.starts_with('?') || rest.starts_with('#'))
            url_.path_ += "%20";
          else
            url_.path_.push_back(' ');
        } else if (c != kEof) {
          // Uses the C0Control set, not Path, as there are no segments to protect here; dots and
          // slashes stay plain text.
          append_encoded(url_.path_, static_cast<unsigned char>(c), EncodeSet::C0Control);
        }
        break;

      case State::Query:
        if (c == '#') {
          begin_fragment(state);
        } else if (c != kEof) {
          append_encoded(url_.query_, static_cast<unsigned char>(c),
                         url_.special_ ? EncodeSet::SpecialQuery : EncodeSet::Query);
        }
        break;

      case State::Fragment:
        if (c != kEof) append_encoded(url_.fragment_, static_cast<unsigned char>(c), EncodeSet::Fragment);
        break;
    }
    // Tested after the state has run. A state that stepped back at the end of input therefore gets
    // its successor one more turn, which is how a final host or segment is completed.
    if (p_ >= static_cast<std::ptrdiff_t>(in_.size())) break;
  }
  // Moves the result out, so a Parser cannot be run a second time.
  return std::move(url_);
}

std::optional<Url> parse(std::string_view input, const Url* base) {
  // Owns the repaired text that the parser's view may point to, so it has to live until run()
  // returns.
  std::string storage;
  return Parser(preprocess(input, storage), base).run();
}

std::optional<Url> parse(std::string_view input, std::string_view base) {
  // The base must be absolute in its own right. If it fails to parse the whole call fails, even
  // when `input` would have needed no base.
  auto b = parse(base, nullptr);
  if (!b) return std::nullopt;
  return parse(input, &*b);
}

std::string Url::host() const {
  if (host_kind_ == HostKind::None) return {};
  if (!port_) return host_;
  return host_ + ':' + std::to_string(*port_);
}

std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::string Url::search() const {
  // An empty query reads the same as no query here, though href() still writes its "?".
  if (!has_query_ || query_.empty()) return {};
  return '?' + query_;
}

std::string Url::hash() const {
  if (!has_fragment_ || fragment_.empty()) return {};
  return '#' + fragment_;
}

std::string Url::href() const {
  std::string out;
  out.reserve(scheme_.size() + username_.size() + password_.size() + host_.size() + path_.size() +
              query_.size() + fragment_.size() + 16);
  out += scheme_;
  out += ':';
  if (host_kind_ != HostKind::None) {
    out += "//";
    // A password without a user name is written as ":pw@", and an empty password loses its colon,
    // so "u:@h" becomes "u@h".
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) {
        out += ':';
        out += password_;
      }
      out += '@';
    }
    out += host_;
    if (port_) {
      out += ':';
      out += std::to_string(*port_);
    }
  } else if (!opaque_path_ && path_.size() > 1 && path_[0] == '/' && path_[1] == '/') {
    // Keeps "/.//p" from reading back as an authority.
    out += "/.";
  }
  out += path_;
  if (has_query_) {
    out += '?';
    out += query_;
  }
  if (has_fragment_) {
    out += '#';
    out += fragment_;
  }
  return out;
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    // A blob URL takes the origin of the URL it wraps, when that is an http(s) URL.
    auto inner = parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  // These are the special schemes without file, whose origin is the opaque "null". Default ports
  // were dropped while parsing, so equal origins compare equal as text.
  if (scheme_ == "ftp" || scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss") {
    std::string out = scheme_ + "://" + host_;
    if (port_) {
      out += ':';
      out += std::to_string(*port_);
    }
    return out;
  }
  return "null";
}

}  // namespace quorin::url
