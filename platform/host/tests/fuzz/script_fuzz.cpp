// Fuzz target of the script interpreter: any text runs or fails with an error, never crashes or hangs. Commands
// that write files are dropped so that the fuzzer never writes where the input says.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/script_driver.h"
#include "platform/kernel/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  std::string line;
  std::string kept;
  while (std::getline(in, line)) {
    if (line.find("screenshot") != std::string::npos || line.find("snapshot") != std::string::npos ||
        line.find("handshake") != std::string::npos) {
      continue;
    }
    // A condition that never holds would wait for its whole watchdog: only the one that holds at once is kept.
    std::istringstream words(line);
    std::string command;
    std::string condition;
    words >> command >> condition;
    if ((command == "wait" || command == "advance-until") && !condition.empty() && condition != "yes") continue;
    kept += line;
    kept += '\n';
  }
  platform::ScopedFakeClock clock(1000000);
  platform::ScriptDriver driver;
  driver.RegisterCondition("yes", [](const std::string&) { return true; });
  driver.RegisterCommand("note", [](const std::string& argument, std::string& error) {
    if (argument.empty()) error = "note needs a text";
    return !argument.empty();
  });
  std::string error;
  driver.RunScript(kept, error);
  return 0;
}

namespace {

const char* const kSeeds[] = {
    "click 10 20\nidle\n",
    "# comment\ntype Hello 1\nkey RETURN\nkeydown SHIFT\nkey a\nkeyup SHIFT\n",
    "drag 0 0 30 40 3\nrclick 5 5\nanswer 2\nclick #12 1 1\n",
    "advance 100\nkey 0x26\n",
    "wait yes\nwait yes 3 2\nadvance-until yes 5000\nadvance-until yes\nwait\nnote a b\nnote\n",
};

}  // namespace

size_t FuzzSeedCount() { return sizeof(kSeeds) / sizeof(kSeeds[0]); }

std::vector<uint8_t> FuzzSeed(size_t index) {
  std::string seed = index < FuzzSeedCount() ? kSeeds[index] : "";
  return std::vector<uint8_t>(seed.begin(), seed.end());
}
