// Fuzz target of the template expansion: a placeholder table and a template from random bytes (references that
// cycle included) expand without a hang, a crash or unbounded growth.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "handheld/guidance/guidance_configuration.h"
#include "handheld/guidance/guidance_files.h"
#include "handheld/guidance/sentence_builder.h"

size_t FuzzSeedCount() { return 2; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  std::string text = index == 0 ? std::string("a;<b>x\r\nb;<a>y\r\n\x01<a> $2500*0.001$ {in 300} (57) {12")
                                : std::string("d;<d><d>\r\n\x01<d>\xA7 (\x01");
  return std::vector<uint8_t>(text.begin(), text.end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static guidance::GuidanceConfiguration configuration;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  size_t split = bytes.find('\x01');
  std::string table_bytes = bytes.substr(0, split);
  std::string template_bytes = split == std::string::npos ? std::string() : bytes.substr(split + 1);
  guidance::LineReader reader(table_bytes);
  guidance::KeyedTable placeholders;
  guidance::ReadKeyedTable(reader, placeholders, 0);
  guidance::SentenceBuilder builder(configuration);
  for (int distance_column : {0, 1}) {
    guidance::GuidanceSettings settings;
    settings.distance_column = distance_column;
    builder.SetSettings(settings);
    std::u16string text = guidance::WideStringFromNarrow(template_bytes);
    std::u16string expanded = builder.ExpandTemplate(placeholders, text);
    // References add at most the cap's worth of text; the later markers only shorten or keep numbers short.
    if (expanded.size() > guidance::SentenceBuilder::kMaxTextUnits + text.size() * 16 + 64) std::abort();
  }
  return 0;
}
