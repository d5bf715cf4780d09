// Doubles for the host's seams: memory byte streams with chunking and failure switches and an
// in-memory HKEY_CURRENT_USER. The recording logger and event bus come with them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "application/contracts/byte_streams.h"
#include "application/contracts/i_current_user_keys.h"
#include "application/contracts/i_event_service.h"
#include "application/effect.h"
#include "application/logging/logger.h"
#include "fakes/recording_event_bus.h"
#include "fakes/recording_logger.h"

namespace quillbend::fakes {

// Hands out `data` in reads of at most `chunk` bytes (0: everything at once), then ends, or
// throws when `fail_at_end` is set.
class MemoryInput : public application::IByteInput {
 public:
  MemoryInput(std::string data, std::size_t chunk, bool fail_at_end = false, bool* closed = nullptr)
      : data_(std::move(data)), chunk_(chunk), fail_at_end_(fail_at_end), closed_(closed) {}
  ~MemoryInput() override {
    if (closed_) *closed_ = true;
  }
  std::size_t Read(char* buffer, std::size_t size) override {
    if (pos_ == data_.size() && fail_at_end_) throw std::runtime_error("read failed");
    std::size_t n = std::min(size, data_.size() - pos_);
    if (chunk_ > 0) n = std::min(n, chunk_);
    std::copy_n(data_.data() + pos_, n, buffer);
    pos_ += n;
    return n;
  }

 private:
  std::string data_;
  std::size_t chunk_;
  bool fail_at_end_;
  bool* closed_;
  std::size_t pos_ = 0;
};

struct OutputRecord {
  std::string bytes;
  // The bytes at each Flush.
  std::vector<std::string> flushed;
  int failing_writes = 0;  // this many next writes throw
  bool closed = false;
};

class MemoryOutput : public application::IByteOutput {
 public:
  explicit MemoryOutput(std::shared_ptr<OutputRecord> record) : record_(std::move(record)) {}
  ~MemoryOutput() override { record_->closed = true; }
  void Write(const char* data, std::size_t size) override {
    if (record_->failing_writes > 0) {
      --record_->failing_writes;
      throw std::runtime_error("broken pipe");
    }
    record_->bytes.append(data, size);
  }
  void Flush() override { record_->flushed.push_back(record_->bytes); }

 private:
  std::shared_ptr<OutputRecord> record_;
};

class MemoryCurrentUserKeys : public application::ICurrentUserKeys {
 public:
  void SetDefaultValue(const std::string& key_path, const std::string& value) override {
    if (fail) throw std::runtime_error("Access to the registry key is denied");
    defaults[key_path] = value;
  }
  bool DeleteKey(const std::string& key_path) override {
    if (fail) throw std::runtime_error("Access to the registry key is denied");
    return defaults.erase(key_path) > 0;
  }
  std::map<std::string, std::string> defaults;
  bool fail = false;
};

}  // namespace quillbend::fakes
