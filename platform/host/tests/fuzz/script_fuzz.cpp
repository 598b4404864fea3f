// Fuzz target of the script interpreter: any text runs or fails with an error, never crashes or hangs. Commands
// that write files are dropped so that the fuzzer never writes where the input says.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "platform/host/script_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  std::string line;
  std::string kept;
  while (std::getline(in, line)) {
    if (line.find("screenshot") != std::string::npos || line.find("snapshot") != std::string::npos) continue;
    kept += line;
    kept += '\n';
  }
  platform::ScriptDriver driver;
  std::string error;
  driver.RunScript(kept, error);
  return 0;
}
