// The fourteen FSR tables of an address database and their description: a folder (or the ".vxa" archives in it)
// described by DATABASE.TXT. Open mounts the folder's archives through the set's own archive session and reads
// the description; each table opens on first use (plain file mapped, else from the archives), is checked against
// its accepted layouts and stays absent until Close when it is missing or of another layout. The address database
// answers its queries from these tables and hands what they cannot answer to the map engine.
//
// Table paths come from DATABASE.TXT (the key named like the table's file, in the section given to Open or in
// "Default"): the file comes with the storage card, so a value is taken only as a relative path inside the
// database folder; an absolute path, a drive, a ".." component or an overlong value gives the table's own name.
//
// Locks: the set's lock (Open, Close) before the table locks, a table lock before the description's lock (a table
// asks for its path while it opens) and before the file pool's locks. A table never takes the set's lock: whether
// archives are mounted is an atomic flag.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/counted_lock.h"
#include "foundation/file_pool.h"
#include "handheld/storage/archive_access.h"
#include "handheld/storage/dataset_table.h"

namespace server {

enum class AddressTable : uint32_t {
  kObjectsByAreaName,   // XO_AN.fsr
  kObjectIndex,         // XO_I.fsr
  kObjectsByPlaceName,  // XO_PN.fsr
  kObjectsByAreaText,   // XO_AT.fsr
  kElementsOfObject,    // U2S.fsr
  kCitiesByName,        // AllCitiesByName.fsr
  kCitiesByCountry,     // AllCitiesByCountry.fsr
  kPostalCodes,         // PLZes.fsr
  kNames,               // EuroName.fsr
  kAreas,               // EAreaI.fsr
  kTypes,               // ETypeI.fsr
  kShapePoints,         // SCoords.fsr
  kObjectOfElement,     // S2U.fsr
  kHouseNumbers,        // HouseNumbers.fsr
};
constexpr uint32_t kAddressTableCount = 14;

class AddressTableSet {
 public:
  // Longest table value of DATABASE.TXT taken as a path (characters).
  static constexpr size_t kMaxTableValue = 200;

  // The tables share `pool` and its page cache.
  explicit AddressTableSet(FilePoolPtr pool);
  // Closes (and unmounts).
  ~AddressTableSet();
  AddressTableSet(const AddressTableSet&) = delete;
  AddressTableSet& operator=(const AddressTableSet&) = delete;

  // Mounts the folder's archives, then reads DATABASE.TXT. False, with nothing re-read, when the set is open
  // already; false when the folder has no DATABASE.TXT (archives stay mounted until Close).
  bool Open(const std::u16string& folder, const std::u16string& section);
  // Whether a DATABASE.TXT was found.
  bool IsOpen() const;
  // Unmounts the archives, closes every table (they are tried again on next use) and forgets DATABASE.TXT.
  void Close();

  // The table, opened on first use; use it only when IsAvailable.
  DatasetTable& Table(AddressTable table);
  // Whether the set is open and the table's file is open (opening it on first use).
  bool Has(AddressTable table);
  // The path a table is opened from: the folder, "\" and DATABASE.TXT's value (or the table's own name).
  std::u16string TablePath(AddressTable table) const;
  // [Database] Unknown Name Representation; "?" when absent.
  std::u16string UnknownName() const;
  // Whether any archive of the folder is mounted.
  bool HasMountedArchives() const;

  static const char16_t* FileName(AddressTable table);
  static const std::vector<FieldTypes>& Layouts(AddressTable table);

 private:
  // The value of DATABASE.TXT for the table when it is a safe relative path, else the table's own name.
  std::u16string TableValue(AddressTable table) const;

  FilePoolPtr m_pool;
  std::array<std::unique_ptr<DatasetTable>, kAddressTableCount> m_tables;
  ArchiveSession m_session;
  std::u16string m_mount_point;
  std::atomic<bool> m_mounted{false};
  mutable CountedLock m_lock;  // Open and Close
  // The description.
  mutable CountedLock m_description_lock;
  std::u16string m_description_path;  // DATABASE.TXT; empty while closed
  std::u16string m_folder;
  std::u16string m_section;
  std::u16string m_unknown_name = u"?";
};

}  // namespace server
