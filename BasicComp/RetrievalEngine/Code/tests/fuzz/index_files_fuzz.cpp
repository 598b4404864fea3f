// Fuzz target of the index-file set's own readers: the input is written as the area tree, as the area lists and as
// both house-number column files of one map folder; every area walk and house-number lookup ends, whatever the
// parents, lists and node lengths say.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/index_file_set.h"
#include "platform/testing/temp_folder.h"

namespace {

const std::string& Folder() {
  static platform::testing::TempFolder folder("index_files_fuzz");
  return folder.Path();
}

void Write(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream out(Folder() + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void Append(std::vector<uint8_t>& bytes, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  bytes.insert(bytes.end(), p, p + size);
}

// Ids to look up: a few fixed ones and the input's first words (tree positions, area ids, cookies).
std::vector<int32_t> Probes(const uint8_t* input, size_t size) {
  std::vector<int32_t> ids{-1, 0, 1, 30, 128, 254, 256, 8192, 8192 + 40};
  for (size_t at = 0; at + 4 <= size && ids.size() < 24; at += 4) {
    int32_t value;
    std::memcpy(&value, input + at, 4);
    ids.push_back(value);
  }
  return ids;
}

void Exercise(IndexFileSet& set, const std::vector<int32_t>& ids) {
  for (const int32_t id : ids) {
    set.LookupTextByKey(id, nullptr);
    set.GetAreaBounds(id);
    for (const int32_t level : {-1, 0, 4, 10, 1 << 30}) set.GetAncestorArea(id, level);
    set.GetAreaOrMapBounds(id);
    std::vector<uint32_t> listed;
    set.QueryInArea(id, listed);
    HouseNumberInfo numbers;
    set.GetHouseNumbers(id, numbers);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t input_size) {
  if (input_size > (1u << 15)) return 0;
  static FilePoolPtr pool = FilePool::Create(1024);
  const std::vector<int32_t> ids = Probes(input, input_size);
  // With the tree file the area lookups read the tree; without it, the area lists (odd input lengths).
  IndexFileSet set(pool);
  std::remove((Folder() + "/EAreaI.tre").c_str());
  if (input_size % 2 == 0) Write("EAreaI.tre", input, input_size);
  Write("EAreaP.fsr", input, input_size);
  Write("Hn1Byte.dcr", input, input_size);
  Write("Hn2Byte.dcr", input, input_size);
  set.Open(Folder() + "/map.rid");
  Exercise(set, ids);
  set.Close();
  return 0;
}

size_t FuzzSeedCount() { return 2; }

// A tree page with a country, a region and a town node whose parents form a chain, and area lists with a cycle.
std::vector<uint8_t> FuzzSeed(size_t index) {
  std::vector<uint8_t> bytes;
  if (index == 0) {
    bytes.assign(2 * 8192, 0);
    uint32_t offset = 0;
    int32_t parent = -1;
    for (const char* name : {"", "5", "region", "town"}) {
      std::vector<uint8_t> node;
      const uint16_t length = static_cast<uint16_t>(31 + std::strlen(name) + 4);
      const int32_t level = name[0] == 0 || name[0] == '5' ? 10 : (name[0] == 'r' ? 8 : 4);
      const int32_t place = 0;
      const float bounds[4] = {1, 2, 3, 4};
      Append(node, &length, 2);
      Append(node, &level, 4);
      Append(node, &parent, 4);
      Append(node, &place, 4);
      Append(node, bounds, 16);
      Append(node, name, std::strlen(name) + 1);
      Append(node, &offset, 4);
      std::memcpy(bytes.data() + offset, node.data(), node.size());
      parent = offset == 0 ? -1 : static_cast<int32_t>(offset);
      offset += length;
    }
  } else {
    // An odd length keeps the tree file away, so the lists are read.
    const IdFileMap lists{{1, {2, 3}}, {2, {1, 4}}, {3, {3}}, {4, {7, 8, 9}}};
    bytes = EncodeIdFile(lists);
    if (bytes.size() % 2 == 0) bytes.push_back(0);
  }
  return bytes;
}
