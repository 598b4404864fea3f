// Test fixtures of the archive library: scratch folders and archives written with the project's writer.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "archive/vxa_writer.h"
#include "platform/testing/file_bytes.h"

namespace vxa_test {

// A fresh folder below the system's temporary folder, removed with its contents at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/vxa-test-XXXXXX";
    m_path = mkdtemp(pattern.data());
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  const std::string& Path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

inline std::vector<uint8_t> Bytes(uint32_t seed, size_t size) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> data(size);
  // Compressible but not trivial: short runs drawn from a small alphabet.
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>('a' + rng() % 6);
  return data;
}

inline vxa::ArchiveWriter::Entry Folder(const std::string& path) {
  vxa::ArchiveWriter::Entry e;
  e.stored_path = path;
  e.directory = true;
  return e;
}

inline vxa::ArchiveWriter::Entry File(const std::string& path, std::vector<uint8_t> data,
                                      vxa::Method method = vxa::Method::kDeflate) {
  vxa::ArchiveWriter::Entry e;
  e.stored_path = path;
  e.data = std::move(data);
  e.method = method;
  e.attributes = 0x20;
  e.write_time = 0x01D0000000000000ull + e.data.size();
  return e;
}

// The layout the archive tool makes of a folder with a subfolder:
//   .  a.txt  big.dat  empty.txt  SUB  SUB\.  SUB\b.txt  SUB\..  ...
struct SampleArchive {
  std::vector<uint8_t> a = Bytes(1, 100);
  std::vector<uint8_t> big = Bytes(2, 100000);  // spans four blocks
  std::vector<uint8_t> b = Bytes(3, 5000);

  void AddTo(vxa::ArchiveWriter& writer, vxa::Method method) const {
    int root = -1, sub = -1;
    writer.Add(Folder("."), -1, &root);
    writer.Add(Folder("..."), -1);
    writer.Add(File("a.txt", a, method), root);
    writer.Add(File("big.dat", big, method), root);
    writer.Add(File("empty.txt", {}, method), root);
    writer.Add(Folder("SUB"), root);
    writer.Add(Folder("SUB\\."), -1, &sub);
    writer.Add(Folder("SUB\\.."), -1);
    writer.Add(File("SUB\\b.txt", b, method), sub);
  }

  std::string Write(const std::string& path, vxa::Method method) const {
    vxa::ArchiveWriter writer;
    writer.SetComment("sample");
    AddTo(writer, method);
    std::string error;
    if (!writer.Write(path, &error)) return error;
    return "";
  }
};

// The bytes of the sample archive with a shorter big file: the fuzz targets' well-formed seed.
inline std::vector<uint8_t> SampleArchiveBytes(vxa::Method method) {
  static ScratchFolder folder;
  SampleArchive sample;
  sample.big.resize(40000);
  const std::string path = folder / "seed.VXA";
  if (!sample.Write(path, method).empty()) return {};
  return platform::testing::ReadFileByteVector(path);
}

inline void PutFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace vxa_test
