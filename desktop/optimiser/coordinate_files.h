// The coordinates files of a network build: one per level, 8 bytes (float x, float y) per crossing record in the
// order the records were written, so that the finishing pass finds every record's position by its number. Each file
// is created exclusively under a unique name beginning "Coords_Sep<level>" in the description's folder (a file
// found at a name is never reused or followed) and removed at every end of the build, when the object goes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "platform/kernel/types.h"

class CoordinateFiles {
 public:
  static constexpr int kLevels = 3;

  CoordinateFiles() = default;
  ~CoordinateFiles();
  CoordinateFiles(const CoordinateFiles&) = delete;
  CoordinateFiles& operator=(const CoordinateFiles&) = delete;

  // Creates the three files in `folder`. False (nothing left behind) when one cannot be created.
  bool Open(const std::string& folder);
  // Appends the position of the next record of `level`. False once a write has failed; the build then fails.
  bool Append(int level, GeoPoint point);
  // Ends the writing: everything appended is on disk and readable. False when a write failed.
  bool Reopen();
  // The position of record `index` of `level`; false when the file does not hold it or cannot be read.
  bool Read(int level, uint32_t index, GeoPoint& point);
  uint32_t Count(int level) const { return m_counts[level]; }
  const std::string& Path(int level) const { return m_paths[level]; }
  // Closes and deletes the files.
  void Remove();

 private:
  bool Flush(int level);

  std::array<HANDLE, kLevels> m_files{};
  std::array<std::string, kLevels> m_paths;
  std::array<std::vector<uint8_t>, kLevels> m_pending;
  std::array<uint32_t, kLevels> m_counts{};
  bool m_failed = false;
};
