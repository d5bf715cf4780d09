// Entry point: chooses the mode from the command line and hands off.
#include <cstdio>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) std::fprintf(stderr, "would route: %s\n", argv[i]);
  return 0;
}
