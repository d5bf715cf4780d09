// Maps the names and program paths found in the system's registered applications to browser
// types, and browser types to the names shown for found browsers.
#pragma once

#include <string>
#include <string_view>

#include "domain/browser_type.h"

namespace quillbend::domain {

class BrowserNameMapper {
 public:
  // The type whose enumeration name occurs in `name_or_path` (blanks removed, ASCII case
  // ignored); when several occur, the one whose name is most alike the whole input
  // (NameSimilarity), ties going to the lower value. Unknown when none occurs.
  // "Firefox Nightly" gives FirefoxNightly, "Opera GX Stable" gives Opera.
  static BrowserType Map(std::string_view name_or_path);

  // "Google Chrome", "Microsoft Edge", ...; "Unknown" for Unknown, Custom and any value
  // outside the enumeration.
  static std::string GetDisplayName(BrowserType type);
};

}  // namespace quillbend::domain
