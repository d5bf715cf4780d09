// The INI reader on any file, with its default options and with the options of profiles.ini.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "fuzz/fuzz_support.h"
#include "infrastructure/browsers/firefox_profile.h"
#include "sini/ini_file.h"

using quillbend::sini::IniConfig;
using quillbend::sini::IniFile;
using quillbend::sini::IniFormatError;

namespace {

void ReadWith(const std::string& path, const IniConfig& options) {
  try {
    IniFile file(path, options);
    for (const std::string& name : file.SectionNames()) {
      const auto found = file.Sections().find(name);
      if (found == file.Sections().end()) quillbend::fuzz::Fail("listed section is not stored");
      for (const auto& [key, value] : found->second) {
        if (file.GetValue(name, key) != value) quillbend::fuzz::Fail("GetValue disagrees");
      }
    }
    for (const auto& [key, value] : file.Entries()) {
      if (file.GetValue(std::nullopt, key) != value) quillbend::fuzz::Fail("GetValue disagrees");
    }
  } catch (const IniFormatError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = quillbend::fuzz::WriteScratchFile("file.ini", data, size);
  ReadWith(path, IniFile::DefaultOptions());
  ReadWith(path, quillbend::infrastructure::FirefoxProfile::IniOptions());
  return 0;
}
