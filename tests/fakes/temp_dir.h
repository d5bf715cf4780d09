// A fresh folder under the system's temporary folder, removed with everything in it at the end,
// and small helpers to read and write whole files in it.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "domain/utf8_path.h"

namespace quillbend::fakes {

class TempDir {
 public:
  // Throws std::filesystem::filesystem_error when the folder cannot be made.
  TempDir() {
    std::random_device random;
    // create_directory answers false for a folder that is there already: then another name.
    do {
      path_ = std::filesystem::temp_directory_path() /
              ("quillbend-test-" + std::to_string(random()) + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // As UTF-8 text.
  std::string str() const { return domain::PathUtf8(path_); }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes the file's folder first when it is missing.
inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace quillbend::fakes
