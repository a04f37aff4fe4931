#include <unicode/uidna.h>

#include <cstdint>

#include "url/internal.hpp"

namespace quorin::url::detail {

namespace {

// UIDNA_CHECK_BIDI and UIDNA_CHECK_CONTEXTJ are CheckBidi and CheckJoiners; nontransitional
// ToASCII is Transitional_Processing=false; leaving out UIDNA_USE_STD3_RULES and
// UIDNA_CHECK_CONTEXTO gives UseSTD3ASCIIRules=false and no IDNA2008 CONTEXTO rules. ICU always
// reports hyphen and length problems, so the two checks that must stay off are filtered out below.
//
// Errors that UTS #46 reports only under CheckHyphens or VerifyDnsLength, both off here.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

const UIDNA* processor() {
  static const UIDNA* idna = [] {
    UErrorCode err = U_ZERO_ERROR;
    UIDNA* p =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &err);
    return U_FAILURE(err) ? nullptr : p;
  }();
  return idna;
}

}  // namespace

std::optional<std::string> idna_to_ascii(std::string_view utf8) {
  const UIDNA* idna = processor();
  if (!idna || utf8.size() > 0x7fffffff / 4) return std::nullopt;
  std::string out(utf8.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode err = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t len = uidna_nameToASCII_UTF8(idna, utf8.data(), static_cast<int32_t>(utf8.size()),
                                               out.data(), static_cast<int32_t>(out.size()), &info, &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(len));
      continue;
    }
    if (U_FAILURE(err) || (info.errors & ~kIgnoredErrors) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(len));
    return out;
  }
  return std::nullopt;
}

bool idna_available() { return processor() != nullptr; }

}  // namespace quorin::url::detail
