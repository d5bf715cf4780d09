// Firefox's profiles.ini reader on any file.
#include <cstddef>
#include <cstdint>

#include "domain/ascii.h"
#include "fuzz/fuzz_support.h"
#include "infrastructure/browsers/firefox_profile.h"
#include "sini/ini_file.h"

using quillbend::infrastructure::FirefoxProfile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = quillbend::fuzz::WriteScratchFile("profiles.ini", data, size);
  try {
    for (const FirefoxProfile& profile : FirefoxProfile::Read(path)) {
      if (!profile.Name) quillbend::fuzz::Fail("a profile without a name was listed");
      (void)profile.ToString();
    }
  } catch (const quillbend::sini::IniFormatError&) {
  }
  return 0;
}
