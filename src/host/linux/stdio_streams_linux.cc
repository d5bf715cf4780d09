#include "host/stdio_streams.h"

#include <cerrno>
#include <csignal>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace quillbend::host {
namespace {

class FdInput : public application::IByteInput {
 public:
  explicit FdInput(int fd) : fd_(fd) {}
  ~FdInput() override {
    if (fd_ >= 0) ::close(fd_);
  }
  std::size_t Read(char* buffer, std::size_t size) override {
    if (fd_ < 0) return 0;
    for (;;) {
      ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "read");
    }
  }

 private:
  int fd_;
};

class FdOutput : public application::IByteOutput {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}
  ~FdOutput() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void Write(const char* data, std::size_t size) override {
    if (fd_ < 0) throw std::system_error(EBADF, std::generic_category(), "write");
    while (size > 0) {
      ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw std::system_error(errno, std::generic_category(), "write");
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }
  // Nothing is buffered in the process.
  void Flush() override {}

 private:
  int fd_;
};

// A private, close-on-exec copy of `fd`; `fd` itself then reads or writes the null device.
int TakeOver(int fd, int null_flags) {
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int null_fd = ::open("/dev/null", null_flags | O_CLOEXEC);
  if (null_fd >= 0 && null_fd != fd) {
    ::dup2(null_fd, fd);
    ::close(null_fd);
  }
  return copy;
}

}  // namespace

void PrepareStandardStreams() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is `fd` itself.
    int null_fd = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
}

application::ByteStreams OpenStdioStreams() {
  // A browser that closed its end must make the write fail, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  int in = TakeOver(STDIN_FILENO, O_RDONLY);
  int out = TakeOver(STDOUT_FILENO, O_WRONLY);
  return {std::make_unique<FdInput>(in), std::make_unique<FdOutput>(out)};
}

}  // namespace quillbend::host
