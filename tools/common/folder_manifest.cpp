// Size and CRC-32 of every file of a map folder, written and checked.
#include "tools/common/folder_manifest.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <system_error>

#include "platform/kernel/atomic_file.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

// A map folder holds a few dozen files; a longer manifest line is not ours.
constexpr size_t kMaxLineLength = 4096;

// Reads in 64 KB blocks, so memory use does not grow with the file. `size` and `crc` are set only
// on success.
bool FileCrc(const fs::path& path, uint64_t* size, uint32_t* crc) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // With a null buffer zlib returns the starting value, 0, which is also what an empty file ends
  // with.
  uLong value = crc32(0L, Z_NULL, 0);
  uint64_t total = 0;
  char buffer[1 << 16];
  while (in) {
    in.read(buffer, sizeof buffer);
    // The last block is usually short and sets the fail bit, so the count, not the stream state,
    // says how many bytes to add.
    std::streamsize got = in.gcount();
    if (got <= 0) break;
    value = crc32(value, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(got));
    total += static_cast<uint64_t>(got);
  }
  // Reaching the end of the file also stops the loop; only the bad bit marks a read that broke
  // off.
  if (in.bad()) return false;
  *size = total;
  *crc = static_cast<uint32_t>(value);
  return true;
}

// Padded to eight digits, as ParseManifest demands: 0x1a2b becomes "00001a2b". The ninth byte
// holds the terminator.
std::string Hex(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

}  // namespace

// On failure `entries` may hold the files read so far, in no set order.
bool ScanFolder(const fs::path& folder, std::vector<ManifestEntry>* entries, std::string* error) {
  entries->clear();
  std::error_code ec;
  fs::recursive_directory_iterator walk(folder, fs::directory_options::none, ec);
  if (ec) {
    *error = "cannot list " + folder.string() + ": " + ec.message();
    return false;
  }
  // A failed increment turns `walk` into the end iterator and leaves `ec` set, so the check after
  // the loop has to tell a broken listing from a finished one.
  for (; walk != fs::recursive_directory_iterator(); walk.increment(ec)) {
    if (ec) break;
    // Names beginning with "." are a running or killed tool's staging and scratch, never part of the map.
    if (walk->path().filename().string().starts_with('.')) {
      // Only the last part of a path is tested for the dot, so the walk must be kept out of such a
      // folder, or the files inside it would be listed.
      if (walk->is_directory(ec)) walk.disable_recursion_pending();
      continue;
    }
    // The status of the entry itself, not of a link's target, so a link to a regular file is left
    // out.
    fs::file_status status = walk->symlink_status(ec);
    if (ec || !fs::is_regular_file(status)) continue;
    std::string name = fs::relative(walk->path(), folder, ec).generic_string();
    if (ec) break;
    // `name` is relative to `folder`, so only the top manifest is skipped; one in a subfolder is
    // listed like other files.
    if (name == kManifestName) continue;
    ManifestEntry entry;
    entry.name = name;
    if (!FileCrc(walk->path(), &entry.size, &entry.crc32)) {
      *error = "cannot read " + walk->path().string();
      return false;
    }
    entries->push_back(std::move(entry));
  }
  if (ec) {
    *error = "cannot list " + folder.string() + ": " + ec.message();
    return false;
  }
  // The directory walk has no defined order; sorting gives the same files the same manifest text.
  std::sort(entries->begin(), entries->end(),
            [](const ManifestEntry& a, const ManifestEntry& b) { return a.name < b.name; });
  return true;
}

std::string FormatManifest(const std::vector<ManifestEntry>& entries) {
  std::string text;
  for (const ManifestEntry& entry : entries) {
    text += entry.name + '\t' + std::to_string(entry.size) + '\t' + Hex(entry.crc32) + '\n';
  }
  return text;
}

bool ParseManifest(const std::string& text, std::vector<ManifestEntry>* entries, std::string* error) {
  entries->clear();
  size_t line_number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // When the last line has no newline, `end` is the text's size, so this moves past it and ends
    // the loop.
    start = end + 1;
    ++line_number;
    if (line.empty()) continue;
    auto bad = [&] {
      *error = "malformed manifest line " + std::to_string(line_number);
      return false;
    };
    size_t tab1 = line.find('\t');
    // Without a first tab the second is npos too, so one test below refuses both cases.
    size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
    if (line.size() > kMaxLineLength || tab2 == std::string::npos || tab1 == 0) return bad();
    ManifestEntry entry;
    entry.name = line.substr(0, tab1);
    const char* size_begin = line.data() + tab1 + 1;
    const char* size_end = line.data() + tab2;
    const char* crc_begin = line.data() + tab2 + 1;
    const char* crc_end = line.data() + line.size();
    auto size_parse = std::from_chars(size_begin, size_end, entry.size);
    auto crc_parse = std::from_chars(crc_begin, crc_end, entry.crc32, 16);
    // from_chars stops at the first character it cannot use, so each end pointer must be reached:
    // "12x" or a third tab is refused. The CRC needs exactly eight digits, so "1a2b" is refused as
    // well.
    if (size_parse.ec != std::errc() || size_parse.ptr != size_end || crc_parse.ec != std::errc() ||
        crc_parse.ptr != crc_end || crc_end - crc_begin != 8) {
      return bad();
    }
    entries->push_back(std::move(entry));
  }
  return true;
}

// Call it after the last change to the folder's files; a later change shows up as a fault in
// CheckFolderManifest.
bool WriteFolderManifest(const fs::path& folder, std::string* error) {
  std::vector<ManifestEntry> entries;
  if (!ScanFolder(folder, &entries, error)) return false;
  if (!platform::ReplaceFileContents((folder / kManifestName).string(), FormatManifest(entries))) {
    *error = "cannot write " + (folder / kManifestName).string();
    return false;
  }
  return true;
}

ManifestCheck CheckFolderManifest(const fs::path& folder) {
  ManifestCheck check;
  fs::path manifest_path = folder / kManifestName;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(manifest_path, ec))) return check;
  // Set ahead of the reading steps, so each early return below reports kUnreadable along with its
  // fault.
  check.state = ManifestState::kUnreadable;
  std::ifstream in(manifest_path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<ManifestEntry> listed;
  std::string error;
  // A manifest that does not open has the fail bit without the end bit and stops here, instead of
  // passing as an empty list.
  if (!in.good() && !in.eof()) {
    check.faults.push_back(std::string(kManifestName) + ": cannot be read");
    return check;
  }
  if (!ParseManifest(text, &listed, &error)) {
    check.faults.push_back(std::string(kManifestName) + ": " + error);
    return check;
  }
  std::vector<ManifestEntry> present;
  if (!ScanFolder(folder, &present, &error)) {
    check.faults.push_back(error);
    return check;
  }
  // The map points into `present`, which must not be changed while it is in use.
  std::map<std::string, const ManifestEntry*> by_name;
  for (const ManifestEntry& entry : present) by_name[entry.name] = &entry;
  for (const ManifestEntry& want : listed) {
    auto found = by_name.find(want.name);
    if (found == by_name.end()) {
      check.faults.push_back(want.name + ": missing (listed in " + kManifestName + ")");
      continue;
    }
    const ManifestEntry& have = *found->second;
    // The CRC is compared only when the sizes agree, so a changed file gives one fault, not two.
    if (have.size != want.size) {
      check.faults.push_back(want.name + ": " + std::to_string(have.size) + " bytes, manifest says " +
                             std::to_string(want.size));
    } else if (have.crc32 != want.crc32) {
      check.faults.push_back(want.name + ": CRC-32 " + Hex(have.crc32) + ", manifest says " + Hex(want.crc32));
    }
    // What remains after the loop is exactly the unlisted files. A name listed twice is no longer
    // found the second time and counts as missing.
    by_name.erase(found);
  }
  for (const auto& [name, entry] : by_name) {
    check.faults.push_back(name + ": not listed in " + kManifestName);
  }
  check.state = check.faults.empty() ? ManifestState::kMatches : ManifestState::kDiffers;
  return check;
}

}  // namespace tools
