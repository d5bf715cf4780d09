// How alike two names are, by the characters they use.
#pragma once

#include <string_view>

namespace quillbend::domain {

// Jaccard similarity of the sets of distinct UTF-16 code units of the two lower-cased texts:
// shared characters over all characters, in [0, 1]; 1 when both texts are empty.
double NameSimilarity(std::string_view a, std::string_view b);

}  // namespace quillbend::domain
