// Stand-ins for programs outside the delivered set that the handheld starts (the help viewer peghelp, the logbook
// converter Tbn): each start appends one line with its arguments to <its folder>/<its name>.log, then waits until it
// is terminated, as the real programs stay open until the user closes them, for at most 120 s so a test that
// forgets one leaves nothing running for long. Test tooling, not part of the product.
//
// Log line: the arguments as they stand, separated by tab characters and ended by a line feed; a tab or line end
// inside an argument is written as a space.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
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

}  // namespace

int main(int argc, char** argv) {
  // The executable's own path (argv[0] may be a bare name); its name and folder make the log's.
  std::error_code code;
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", code);
  if (code) {
    std::fprintf(stderr, "devstub: cannot find its own folder\n");
    return 1;
  }
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += '\t';
    line += OnOneLine(argv[i]);
  }
  line += '\n';
  // Appended in one write, so two stand-ins started at once never interleave their lines.
  const std::filesystem::path log = self.string() + ".log";
  std::ofstream out(log, std::ios::binary | std::ios::app);
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "devstub: cannot write %s\n", log.string().c_str());
    return 1;
  }
  std::this_thread::sleep_for(kLongestWait);
  return 0;
}
