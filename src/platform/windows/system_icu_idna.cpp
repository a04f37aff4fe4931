// The URL parser's IDNA step on Windows: UTS #46 from the ICU that Windows itself ships
// (icu.dll, Windows 10 version 1903 and later), with the same options as the ICU build on Linux.
// Resolved on first use: without it, non-ASCII host names do not parse (ASCII ones never reach
// this step), and nothing else is affected.
#include "url/internal.hpp"

#include <windows.h>

#include <unicode/uidna.h>

#include <cstdint>

namespace quorin::url::detail {

namespace {

// See src/url/idna.cpp for why these errors are ignored and these options chosen.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

using OpenFn = UIDNA* (*)(uint32_t, UErrorCode*);
using ToAsciiFn = int32_t (*)(const UIDNA*, const char*, int32_t, char*, int32_t, UIDNAInfo*, UErrorCode*);

struct SystemIcu {
  const UIDNA* idna = nullptr;
  ToAsciiFn to_ascii = nullptr;
};

const SystemIcu& system_icu() {
  static const SystemIcu icu = [] {
    SystemIcu loaded;
    // From System32 only, never from the program's folder or the current directory.
    HMODULE module = ::LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return loaded;
    const auto open =
        reinterpret_cast<OpenFn>(reinterpret_cast<void*>(::GetProcAddress(module, "uidna_openUTS46")));
    const auto to_ascii = reinterpret_cast<ToAsciiFn>(
        reinterpret_cast<void*>(::GetProcAddress(module, "uidna_nameToASCII_UTF8")));
    if (!open || !to_ascii) return loaded;
    UErrorCode err = U_ZERO_ERROR;
    UIDNA* p = open(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &err);
    if (U_FAILURE(err) || !p) return loaded;
    loaded.idna = p;
    loaded.to_ascii = to_ascii;
    return loaded;
  }();
  return icu;
}

}  // namespace

std::optional<std::string> idna_to_ascii(std::string_view utf8) {
  const SystemIcu& icu = system_icu();
  if (!icu.idna || utf8.size() > 0x7fffffff / 4) return std::nullopt;
  std::string out(utf8.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode err = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t len = icu.to_ascii(icu.idna, utf8.data(), static_cast<int32_t>(utf8.size()), out.data(),
                                     static_cast<int32_t>(out.size()), &info, &err);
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

bool idna_available() { return system_icu().idna != nullptr; }

}  // namespace quorin::url::detail
