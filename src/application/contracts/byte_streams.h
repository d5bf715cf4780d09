// Byte streams for the browser-extension conversation: standard input and output in the
// program, memory in tests. No text decoding, no buffering of output beyond Flush.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace quillbend::application {

class IByteInput {
 public:
  virtual ~IByteInput() = default;
  // Reads up to `size` bytes, waiting until at least one is there; 0 at the end of the input.
  // A read error throws.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

class IByteOutput {
 public:
  virtual ~IByteOutput() = default;
  // Writes all `size` bytes or throws.
  virtual void Write(const char* data, std::size_t size) = 0;
  virtual void Flush() = 0;
};

// A conversation's pair of streams; destroying them closes them.
struct ByteStreams {
  std::unique_ptr<IByteInput> input;
  std::unique_ptr<IByteOutput> output;
};

using ByteStreamOpener = std::function<ByteStreams()>;

}  // namespace quillbend::application
