// Fuzz target of the expression parser: any text either parses and evaluates to a value (or XError from the
// evaluation) or is refused with XError; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "desktop/controls/expression.h"

size_t FuzzSeedCount() { return 6; }
std::vector<uint8_t> FuzzSeed(size_t index) {
  static const char* const kSeeds[] = {"1 || x", "x == 3 || x == 7", "(2 + 3) * -sqrt(x) / 0",
                                       "!(x >= 1000 && x <= 1099) || ln(x)", "((((x", "3*-2 && log(0)"};
  const std::string text = kSeeds[index % 6];
  return {text.begin(), text.end()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(input), size);
  try {
    auto expression = NExpression::Expression::Create(text.c_str());
    for (auto& variable : expression->Variables()) variable.second = 3.0;
    volatile double value = expression->Evaluate();
    (void)value;
  } catch (const NExpression::XError&) {
  }
  return 0;
}
