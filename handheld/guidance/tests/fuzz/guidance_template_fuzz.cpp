// Fuzz target of the template expansion, the number groups and the word scripts: a table and a template from
// random bytes (references that cycle included) expand without a hang, a crash or unbounded growth.

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "handheld/guidance/advice.h"
#include "handheld/guidance/guidance_configuration.h"
#include "handheld/guidance/guidance_files.h"
#include "handheld/guidance/sentence_builder.h"
#include "handheld/guidance/speech_output.h"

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
  // Number groups through the same table as digit patterns, and the word script of the result.
  std::u16string script = guidance::WideStringFromNarrow(template_bytes);
  size_t before = script.size();
  guidance::ExpandNumberGroups(script, placeholders);
  size_t longest = 0;
  for (const auto& entry : placeholders) longest = std::max(longest, entry.second.size());
  if (script.size() > (before + 1) * (longest + 16) + 64) std::abort();
  for (const std::u16string& clip : guidance::ParseWordScript(script)) {
    if (clip.size() < 4) std::abort();  // every clip name ends in ".ogg"
  }
  return 0;
}
