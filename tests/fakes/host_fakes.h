// Doubles for the host's seams: a logger and an event bus that record what they got, memory
// byte streams with chunking and failure switches, and an in-memory HKEY_CURRENT_USER.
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

namespace quillbend::testing {

struct CapturedEntry {
  application::LogLevel level;
  std::string message;  // rendered
  std::string error;    // the attached error's text, or ""
};

class CapturingLogger : public application::ILogger {
 public:
  bool IsEnabled(application::LogLevel) const override { return true; }
  void Write(application::LogLevel level, std::string_view tpl,
             const std::vector<std::string>& args) override {
    std::lock_guard lock(mutex_);
    entries_.push_back({level, application::RenderTemplate(tpl, args), ""});
  }
  void WriteWithError(application::LogLevel level, std::string_view tpl,
                      const std::vector<std::string>& args,
                      const std::exception_ptr& error) override {
    std::lock_guard lock(mutex_);
    entries_.push_back({level, application::RenderTemplate(tpl, args),
                        error ? application::DescribeException(error) : ""});
  }
  std::vector<CapturedEntry> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  // Rendered messages at `level`.
  std::vector<std::string> At(application::LogLevel level) const {
    std::vector<std::string> out;
    for (const auto& e : entries()) {
      if (e.level == level) out.push_back(e.message);
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<CapturedEntry> entries_;
};

// Records every published event's type and runs the handlers subscribed through it.
class CapturingEventService : public application::IEventService {
 public:
  using application::IEventService::PublishAsync;
  void PublishAsync(const domain::events::IEvent& event) override {
    {
      std::lock_guard lock(mutex_);
      published_.push_back(&typeid(event));
      if (auto* request = dynamic_cast<const domain::events::LaunchRequestEvent::FromBrowser*>(&event)) {
        requested_urls_.push_back(request->Url);
      }
    }
    if (on_publish_) on_publish_(event);
    std::vector<application::EventHandler> handlers;
    {
      std::lock_guard lock(mutex_);
      for (auto& [type, h] : handlers_) {
        if (type == std::type_index(typeid(event))) handlers.push_back(h);
      }
    }
    for (auto& h : handlers) h(event);
  }
  void PublishAsync(const domain::events::IReplayEvent& event) override {
    PublishAsync(static_cast<const domain::events::IEvent&>(event));
  }

  // Runs before the handlers of every publication; may throw to make the publication fail.
  void OnPublish(std::function<void(const domain::events::IEvent&)> hook) {
    on_publish_ = std::move(hook);
  }
  std::vector<std::string> requested_urls() const {
    std::lock_guard lock(mutex_);
    return requested_urls_;
  }
  std::size_t subscriptions() const {
    std::lock_guard lock(mutex_);
    return handlers_.size();
  }

 protected:
  application::Subscriber SubscribeCore(std::type_index type,
                                        application::EventHandler handler) override {
    std::lock_guard lock(mutex_);
    handlers_.emplace_back(type, std::move(handler));
    return application::Subscriber();
  }
  application::Subscriber SubscribeReplayCore(
      std::type_index type, application::EventHandler handler,
      const std::function<bool(const domain::events::IReplayEvent&)>&) override {
    return SubscribeCore(type, std::move(handler));
  }

 private:
  mutable std::mutex mutex_;
  std::vector<const std::type_info*> published_;
  std::vector<std::string> requested_urls_;
  std::vector<std::pair<std::type_index, application::EventHandler>> handlers_;
  std::function<void(const domain::events::IEvent&)> on_publish_;
};

// Hands out `data` in reads of at most `chunk` bytes (0: everything at once), then ends, or
// throws when `fail_at_end` is set.
class MemoryInput : public application::IByteInput {
 public:
  MemoryInput(std::string data, std::size_t chunk, bool fail_at_end = false,
              bool* closed = nullptr)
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
  std::map<std::string, std::string> defaults;
  bool fail = false;
};

}  // namespace quillbend::testing
