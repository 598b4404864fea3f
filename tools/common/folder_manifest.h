// The manifest of a built map folder: "manifest.txt" beside the files of `maps/`, `kwa/` or `db/`, one line per file
// with its size and CRC-32. The tools that build maps write it last, before the folder is committed; `mapinfo
// --check` verifies it, so a bit flipped inside a table whose structure still reads is found. The files themselves
// keep their formats; a folder without a manifest is checked structurally only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tools {

inline constexpr char kManifestName[] = "manifest.txt";

struct ManifestEntry {
  std::string name;  // relative to the folder, '/' between folders
  uint64_t size = 0;
  uint32_t crc32 = 0;
};

// The entries of every regular file below `folder` (links, the manifest itself and names beginning with ".", a
// tool's staging and scratch, are left out), sorted by name.
// False with the reason in `error` when a file cannot be read.
bool ScanFolder(const std::filesystem::path& folder, std::vector<ManifestEntry>* entries, std::string* error);

// Writes `folder`/manifest.txt for the files the folder holds now (replacing an older manifest).
bool WriteFolderManifest(const std::filesystem::path& folder, std::string* error);

// What a check of a folder against its manifest found.
enum class ManifestState { kAbsent, kMatches, kDiffers, kUnreadable };
struct ManifestCheck {
  ManifestState state = ManifestState::kAbsent;
  // One line per fault, naming the file: "level0.rid: CRC-32 1a2b3c4d, manifest says 5e6f7081".
  std::vector<std::string> faults;
};

// Compares the files below `folder` with its manifest: a listed file missing, of another size or CRC-32, or a file
// not listed is a fault. A folder without manifest.txt gives kAbsent and no faults.
ManifestCheck CheckFolderManifest(const std::filesystem::path& folder);

// The manifest file's text for `entries`, and its reading; a malformed line makes the parse fail naming the line.
std::string FormatManifest(const std::vector<ManifestEntry>& entries);
bool ParseManifest(const std::string& text, std::vector<ManifestEntry>* entries, std::string* error);

}  // namespace tools
