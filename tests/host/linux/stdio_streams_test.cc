// Taking over standard input and output for the browser conversation.
#include "host/stdio_streams.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace quillbend::host {
namespace {

std::string ReadAll(int fd) {
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// Given a process whose standard input and output are pipes, we should see only what goes
// through the returned streams: stray writes to standard output and reads of standard input
// by anything else reach the null device.
TEST(StdioStreamsTest, OnlyTheConversationUsesThePipes) {
  int to_child[2], from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
  ASSERT_EQ(write(to_child[1], "request", 7), 7);
  close(to_child[1]);

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    close(to_child[0]);
    close(from_child[0]);
    close(from_child[1]);
    auto streams = OpenStdioStreams();
    std::fputs("stray printf\n", stdout);
    std::fflush(stdout);
    if (write(1, "stray write\n", 12) != 12) _exit(3);
    char stolen[8];
    if (read(0, stolen, sizeof stolen) != 0) _exit(4);  // the null device: at its end at once
    char buffer[16];
    std::size_t n = streams.input->Read(buffer, sizeof buffer);
    streams.output->Write("reply:", 6);
    streams.output->Write(buffer, n);
    streams.output->Flush();
    std::size_t end = streams.input->Read(buffer, sizeof buffer);
    _exit(end == 0 ? 0 : 5);
  }
  close(to_child[0]);
  close(from_child[1]);
  std::string received = ReadAll(from_child[0]);
  close(from_child[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(received, "reply:request");
}

TEST(StdioStreamsTest, WritingToAClosedPipeFailsInsteadOfEndingTheProcess) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  close(pipe_fds[0]);  // nobody reads: the browser has gone away
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    close(pipe_fds[1]);
    auto streams = OpenStdioStreams();
    try {
      streams.output->Write("reply", 5);
    } catch (const std::system_error&) {
      _exit(0);
    }
    _exit(6);
  }
  close(pipe_fds[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quillbend::host
