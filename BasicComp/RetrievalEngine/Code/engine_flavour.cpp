// The seams of the two engine builds: pool policy and storage, text form and resampler, chosen by the build's flavour.
#include "BasicComp/RetrievalEngine/Code/engine_flavour.h"

#include "BasicComp/RetrievalEngine/Code/gauss_krueger_resampler.h"
#include "BasicComp/RetrievalEngine/Code/object_geometry.h"
#include "platform/kernel/codepage.h"

FilePoolPtr CreateEngineFilePool(uint32_t cache_kb) {
  FilePoolPtr pool = FilePool::Create(cache_kb, kEngineCacheFailurePolicy);
  if (pool) pool->SetMapsReadOnlyFiles(kEngineMapsLevelFiles);
  return pool;
}

namespace {

template <class Char>
std::basic_string<Char> ConvertText(const std::string& text) {
  if constexpr (std::is_same_v<Char, char>) {
    return text;
  } else {
    return platform::Cp1252ToUtf16(text);
  }
}

template <class Char>
std::string NarrowText(const std::basic_string<Char>& text) {
  if constexpr (std::is_same_v<Char, char>) {
    return text;
  } else {
    return platform::Utf16ToCp1252(text);
  }
}

// A template, so that the build's unused branch is never instantiated: the handheld library links without the
// converter.
template <bool kWithConverter>
std::unique_ptr<PolylineResampler> MakeResampler() {
  if constexpr (kWithConverter) {
    return std::make_unique<GaussKruegerResampler>();
  } else {
    return std::make_unique<SphereResampler>();
  }
}

}  // namespace

EngineString ToEngineText(const std::string& text) { return ConvertText<EngineChar>(text); }

std::string MapText(const EngineString& text) { return NarrowText<EngineChar>(text); }

std::vector<EngineString> ToEngineTexts(const std::vector<std::string>& texts) {
  std::vector<EngineString> out;
  out.reserve(texts.size());
  for (const std::string& text : texts) out.push_back(ToEngineText(text));
  return out;
}

std::unique_ptr<PolylineResampler> MakeEngineResampler() { return MakeResampler<kHasCoordinateConverter>(); }
