// The floor of a clicked link: a small program that starts /bin/true (the stand-in browser)
// and waits for it. A link's run can cost no less than this.
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

int main() {
  char program[] = "/bin/true";
  char* argv[] = {program, nullptr};
  pid_t pid;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return 1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
