// Texts and display of the optimiser's messages.
#include "desktop/optimiser/optimiser_messages.h"

#include <cstdio>

#include "platform/kernel/debug.h"

namespace {

// The enumerator's value is the index, so the texts stand in the order of OptimiserMessage:
// kInvalidPageSize is 6 and picks the page size text, the seventh. A new text goes at the position
// of its enumerator.
constexpr const char* kTexts[] = {
    "Adressing Overflow",
    "Too many roads in crossing",
    "Unrecognized type %d",
    "Too few forced maneuevre elements",
    "Too few prohibited maneuevre elements",
    "Direction error",
    "Page size %d is not a multiple of 4 from 64 to 32768",
    "Import error: street %d has a bad point or length",
    "Import error: street %d has a node number outside 0 to 16777215",
    "Cannot create, write or read the coordinates file",
    "Cannot open the network level file",
    "Cannot remove the earlier map-set description",
    "Cannot write the map-set description",
    "Fsr id wrong",
    "Cannot write the id translation tables",
    "Import error: Address overflow",
    "Import error: order address not found",
    "Not found",
    "Cannot find back street",
    "Save vertex error",
    "Tree makinkg failure",
    "Forced units exceeded id %d",
    "ExtPM exceeded id %d ",
    "Arsort catch",
    "Fillneworder failed",
    "SplitReAddress failed",
    "ReadressCompoundRules failed",
    "Error in compound rules readdressing",
    "I cannot remove map",
    "I cannot remove separated map",
    "I cannot rename map",
    "I cannot rename separated map",
    "The clip's output lies in its source's folder and would replace the source network",
};
// Compares the counts only. An enumerator without a text stops the build, but two swapped texts
// pass.
static_assert(sizeof(kTexts) / sizeof(kTexts[0]) == kOptimiserMessageCount, "one text per optimiser message");

}  // namespace

// Takes real messages only: kCount is 33, one past the last text.
const char* OptimiserMessageText(OptimiserMessage message) { return kTexts[static_cast<size_t>(message)]; }

void OptimiserMessages::Show(OptimiserMessage message, long long number) {
  char text[160];
  // The table's texts hold at most one "%d"; a number formatted as long long keeps its full range.
  std::string format = OptimiserMessageText(message);
  // The argument is a long long, so a plain "%d" would not match it. Street 5000000000 is shown in
  // full after the exchange.
  const size_t at = format.find("%d");
  if (at != std::string::npos) format.replace(at, 2, "%lld");
  // A text without a placeholder ignores the surplus number, and a result longer than 159
  // characters is cut.
  std::snprintf(text, sizeof(text), format.c_str(), number);
  MessageBoxA(nullptr, text, "Error", MB_OK);
  ++m_counts[static_cast<size_t>(message)];
}

void OptimiserMessages::ShowFile(OptimiserMessage message, const std::string& path) {
  // The path is appended rather than formatted, so a percent sign in it stays as it is and the
  // length is not limited to Show's buffer.
  const std::string text = std::string(OptimiserMessageText(message)) + ": " + path;
  MessageBoxA(nullptr, text.c_str(), "Error", MB_OK);
  ++m_counts[static_cast<size_t>(message)];
}

size_t OptimiserMessages::Total() const {
  size_t total = 0;
  for (const size_t count : m_counts) total += count;
  return total;
}
