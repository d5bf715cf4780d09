// The release feed parser on any text; every asset it accepts survives its own JSON form.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "host/package/release_feed.h"

using namespace quillbend::host::package;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<ReleaseAsset> assets;
  try {
    assets = ParseReleaseFeed(text);
  } catch (const std::runtime_error&) {
    return 0;
  }
  for (const ReleaseAsset& asset : assets) {
    if (!IsPlainFileName(asset.FileName)) quillbend::fuzz::Fail("a file name that is not plain");
    if (AssetFromJson(AssetToJson(asset)) != asset) quillbend::fuzz::Fail("asset round trip");
  }
  const auto newest = NewestFullRelease(assets);
  if (newest && newest->Type != AssetType::Full) quillbend::fuzz::Fail("newest is not full");
  return 0;
}
