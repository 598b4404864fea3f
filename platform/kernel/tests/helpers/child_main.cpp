// A child program for the process tests: writes its current folder, the variable CHILD_PROBE ("(unset)" when
// missing) and its arguments, each ended by a NUL byte, to "<own path>.args"; then exits with the code given by
// a first argument "--exit=N", or waits to be killed after "--wait", or prints the other arguments to standard
// output, one a line, after "--stdout", or holds N MB and uses at least 20 ms of CPU after "--burn=N", or exits
// with 0.
// Copied into a test's program folder under the names the tests run.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 100;
  const std::string out = std::string(self, static_cast<size_t>(length)) + ".args";
  const std::string temporary = out + ".tmp";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return 101;
  char folder[4096];
  const char* cwd = getcwd(folder, sizeof folder);
  const char* probe = std::getenv("CHILD_PROBE");
  const std::string head = std::string(cwd ? cwd : "") + '\0' + (probe ? probe : "(unset)") + '\0';
  std::fwrite(head.data(), 1, head.size(), file);
  for (int i = 1; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, file);
  if (std::fclose(file) != 0 || std::rename(temporary.c_str(), out.c_str()) != 0) return 102;
  if (argc > 1 && std::strncmp(argv[1], "--exit=", 7) == 0) return std::atoi(argv[1] + 7);
  if (argc > 1 && std::strcmp(argv[1], "--stdout") == 0) {
    for (int i = 2; i < argc; ++i) std::printf("%s\n", argv[i]);
    return std::fflush(stdout) == 0 ? 0 : 103;
  }
  if (argc > 1 && std::strncmp(argv[1], "--burn=", 7) == 0) {
    std::vector<char> held(static_cast<size_t>(std::atoi(argv[1] + 7)) << 20);
    std::memset(held.data(), 1, held.size());
    volatile unsigned sum = 0;
    for (;;) {
      rusage usage{};
      getrusage(RUSAGE_SELF, &usage);
      if (usage.ru_utime.tv_sec * 1000000 + usage.ru_utime.tv_usec + usage.ru_stime.tv_sec * 1000000 +
              usage.ru_stime.tv_usec >=
          20000) {
        break;
      }
      for (size_t i = 0; i < held.size(); i += 4096) sum = sum + static_cast<unsigned char>(held[i]);
    }
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--wait") == 0) {
    for (;;) pause();
  }
  return 0;
}
