// On Windows the file is read whole: a mapped view would keep the file from being replaced.
#include <fstream>
#include <iterator>
#include <string>

#include "domain/utf8_path.h"
#include "infrastructure/system/mapped_file.h"

namespace quillbend::infrastructure {
namespace {

class WholeFile : public MappedFile {
 public:
  explicit WholeFile(std::string bytes) : owned_(std::move(bytes)) { bytes_ = owned_; }

 private:
  std::string owned_;
};

}  // namespace

std::shared_ptr<const MappedFile> MappedFile::Open(const std::string& path) {
  std::ifstream in(domain::Utf8Path(path), std::ios::binary);
  if (!in) return nullptr;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return nullptr;
  return std::make_shared<WholeFile>(std::move(bytes));
}

}  // namespace quillbend::infrastructure
