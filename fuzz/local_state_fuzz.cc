// The "Local State" reader of the Chromium-family browsers on any file.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "fuzz/fuzz_support.h"
#include "infrastructure/browsers/chrome_profile.h"

using quillbend::infrastructure::ChromeProfile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillbend::fuzz::WriteScratchFile("Local State", data, size);
  const std::string folder = quillbend::fuzz::ScratchDir().string();
  bool strict_failed = false;
  size_t strict_count = 0;
  try {
    strict_count = ChromeProfile::ReadOrThrow(folder).size();
  } catch (const std::exception&) {
    strict_failed = true;
  }
  // The lenient reader never fails, and agrees with the strict one whenever that succeeds.
  const auto lenient = ChromeProfile::Read(folder);
  if (strict_failed ? !lenient.empty() : lenient.size() != strict_count) {
    quillbend::fuzz::Fail("Read and ReadOrThrow disagree");
  }
  for (const auto& profile : lenient) {
    if (!profile) quillbend::fuzz::Fail("null profile listed");
  }
  return 0;
}
