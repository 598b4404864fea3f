// Replay driver for fuzz targets built without libFuzzer: runs the target over the files named on the command
// line, or else over seeded pseudo-random inputs, so that CTest exercises every reader's fuzz entry point.
// FUZZ_SEED replays one run; FUZZ_RUNS sets how many random inputs are tried.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
// A target may supply well-formed seeds (plain C++ functions at global scope); random inputs are then mutations
// of them. libFuzzer builds ignore them and take their seeds from a corpus.
__attribute__((weak)) size_t FuzzSeedCount();
__attribute__((weak)) std::vector<uint8_t> FuzzSeed(size_t index);

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      std::ifstream in(argv[i], std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    return 0;
  }
  const char* seed_text = std::getenv("FUZZ_SEED");
  const char* runs_text = std::getenv("FUZZ_RUNS");
  const uint32_t seed = seed_text ? static_cast<uint32_t>(std::strtoul(seed_text, nullptr, 10)) : 12345u;
  const long runs = runs_text ? std::strtol(runs_text, nullptr, 10) : 2000;
  std::printf("fuzz replay: seed %u, %ld runs\n", seed, runs);
  std::mt19937 rng(seed);

  std::vector<std::vector<uint8_t>> seeds;
  if (FuzzSeedCount && FuzzSeed) {
    for (size_t i = 0; i < FuzzSeedCount(); ++i) seeds.push_back(FuzzSeed(i));
  }
  for (const auto& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
  LLVMFuzzerTestOneInput(nullptr, 0);

  for (long run = 0; run < runs; ++run) {
    std::vector<uint8_t> input;
    if (!seeds.empty() && run % 4 != 0) {
      input = seeds[rng() % seeds.size()];
      const int edits = 1 + static_cast<int>(rng() % 8);
      for (int e = 0; e < edits && !input.empty(); ++e) {
        const size_t at = rng() % input.size();
        switch (rng() % 4) {
          case 0: input[at] = static_cast<uint8_t>(rng()); break;
          case 1: input[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
          case 2: input.resize(at); break;
          default: input[at] = (rng() % 2) ? 0xFF : 0x00; break;
        }
      }
    } else {
      input.resize(rng() % 4096);
      for (auto& b : input) b = static_cast<uint8_t>(rng());
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  return 0;
}
