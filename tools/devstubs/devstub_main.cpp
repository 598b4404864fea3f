// Stand-ins for programs outside the delivered set that the handheld starts (the help viewer peghelp, the logbook
// converter Tbn): each start appends one line with its arguments to <its folder>/<its name>.log, then waits until it
// is terminated, as the real programs stay open until the user closes them, for at most 120 s so a test that
// forgets one leaves nothing running for long. Test tooling, not part of the product.
//
// Log line: the arguments as they stand, separated by tab characters and ended by a line feed; a tab or line end
// inside an argument is written as a space.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

constexpr auto kLongestWait = std::chrono::seconds(120);

// The argument as it stands, but a tab or line end inside it, which would break the line up, becomes a space.
std::string OnOneLine(const char* argument) {
  std::string text(argument);
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// The executable's own path; argv[0] may be a bare name.
std::string OwnPath() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = OwnPath();
  const size_t slash = self.rfind('/');
  if (slash == std::string::npos) {
    std::fprintf(stderr, "devstub: cannot find its own folder\n");
    return 1;
  }
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += '\t';
    line += OnOneLine(argv[i]);
  }
  line += '\n';
  // One write in append mode: two stand-ins started at once never interleave their lines.
  const std::string log = self + ".log";
  const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    std::fprintf(stderr, "devstub: cannot write %s\n", log.c_str());
    if (fd >= 0) close(fd);
    return 1;
  }
  close(fd);
  std::this_thread::sleep_for(kLongestWait);
  return 0;
}
