// Replay driver for fuzz targets built without libFuzzer: runs the target over the files named on the command
// line, or else over seeded pseudo-random inputs, so that CTest exercises every reader's fuzz entry point.
// FUZZ_SEED replays one run; FUZZ_RUNS sets how many random inputs are tried.
//
//   <target>                     the target's seeds, then seeded random inputs
//   <target> --regressions DIR   every file of DIR first (inputs that once failed; a missing DIR has none)
//   <target> FILE...             just these inputs (a crash file from a fuzzing run)
//   <target> --write-seeds DIR   writes the target's FuzzSeed inputs to DIR as the start of a libFuzzer corpus

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
// A target may supply well-formed seeds (plain C++ functions at global scope); random inputs are then mutations
// of them. libFuzzer builds ignore them and take their seeds from a corpus.
__attribute__((weak)) size_t FuzzSeedCount();
__attribute__((weak)) std::vector<uint8_t> FuzzSeed(size_t index);

namespace {

std::vector<uint8_t> ReadInput(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void RunFile(const std::filesystem::path& path) {
  std::printf("fuzz replay: %s\n", path.string().c_str());
  std::fflush(stdout);
  const std::vector<uint8_t> bytes = ReadInput(path);
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

// Every regular file of the folder, in name order so a failure names the same input on every machine.
void RunFolder(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return;
  std::vector<std::filesystem::path> files;
  for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
    if (item.is_regular_file()) files.push_back(item.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) RunFile(file);
}

int WriteSeeds(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "cannot make %s: %s\n", folder.string().c_str(), error.message().c_str());
    return 1;
  }
  const size_t count = (FuzzSeedCount && FuzzSeed) ? FuzzSeedCount() : 0;
  for (size_t i = 0; i < count; ++i) {
    const std::vector<uint8_t> seed = FuzzSeed(i);
    const std::filesystem::path path = folder / ("seed-" + std::to_string(i));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    out.close();
    if (out.fail()) {
      std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
      return 1;
    }
  }
  std::printf("fuzz replay: %zu seeds written to %s\n", count, folder.string().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) return WriteSeeds(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--regressions") == 0) {
    RunFolder(argv[2]);
  } else if (argc > 1) {
    for (int i = 1; i < argc; ++i) RunFile(argv[i]);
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
