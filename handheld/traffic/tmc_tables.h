// The TMC location and event tables: the static tables of the program's traffic folder (events, update-class
// names, location types, names, roads, areas, lines, chains) and "Loc2Cookie.fsr" of the dataset's traffic
// folder, which ties locations to the elements of the map. Each is found as a plain file or inside the archives
// the table set mounts. TmcLocation and TmcEvent read one location or event; they hold the table set by count, so
// a table set replaced or closed while readers or messages use it lives until they are gone.
//
// Table strings fill fixed fields of 8, 64 or 128 bytes; a string that fills its field has no terminator. Every
// text is copied bounded by its field and stays Windows-1252 bytes. Every walk over chain, area and line links is
// bounded, so tables whose links form cycles cannot hold a caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/file_pool.h"
#include "foundation/fsr_reader.h"
#include "foundation/refcnt.h"
#include "handheld/storage/archive_access.h"
#include "handheld/storage/dataset_table.h"

namespace traffic {

class TmcTableSet;
class TmcLocation;
class TmcEvent;
using TmcTableSetPtr = six::RefCntPtr<TmcTableSet>;
using TmcLocationPtr = six::RefCntPtr<TmcLocation, six::PlainModel>;
using TmcEventPtr = six::RefCntPtr<TmcEvent, six::PlainModel>;

// The location identifier: (country x 100 + table number) x 100000 + location code.
constexpr uint32_t MakeLocationId(uint32_t country, uint32_t table, uint32_t code) {
  return (country * 100 + table) * 100000 + code;
}

// At most this many steps along area parents or line ancestors.
inline constexpr int kMaxLinkSteps = 32;

class TmcTableSet {
 public:
  enum Table {
    kCookie,
    kEvents,
    kArea,
    kChain,
    kFirst,
    kLine,
    kRoadName,
    kRoadNum,
    kType,
    kSecond,
    kUpdateClassNames,
    kTableCount
  };

  // The file name of a table, as the tables are written.
  static const char* TableName(Table table);
  // The accepted field layouts of a table, layout 0 first.
  static const std::vector<server::FieldTypes>& Layouts(Table table);
  // The event archive for a language: 2 German, 3 French, 4 Spanish, 5 Italian, 6 Dutch, any other English.
  static const char16_t* EventArchiveName(int language);

  ~TmcTableSet();
  TmcTableSet(const TmcTableSet&) = delete;
  TmcTableSet& operator=(const TmcTableSet&) = delete;

  // Closes, mounts the archives of the mount directory, "tmcstatic.VXA" and the language's event archive of the
  // data directory, then opens "Loc2Cookie.fsr" from the mount directory and the ten static tables from the data
  // directory, each as a plain file first, then from the archives. True when all eleven opened; otherwise the
  // tables opened so far stay open and the set stays closed.
  bool Open(const std::u16string& mount_directory, const std::u16string& data_directory, int language);
  void Close();
  bool IsOpen() const { return m_open; }
  // A reader when "Loc2Type.fsr" has the location; null otherwise.
  TmcLocationPtr GetLocation(uint32_t identifier) const;
  // A reader when "Events.fsr" has the event; null otherwise.
  TmcEventPtr GetEvent(uint32_t code) const;
  // The texts of the one-byte code table, which the open never fills: always empty.
  std::string GetText(uint8_t code) const;

  // The records of a table whose first field equals the key.
  server::DatasetRecord Find(Table table, const void* key, uint32_t length) const;
  // The layout a two-layout table matched (0 or 1; 2 when neither), 0 for the others.
  uint32_t Layout(Table table) const;
  bool IsTableOpen(Table table) const;
  // The archives mounted by the last open, as paths (for tests and tools).
  const server::ArchiveSession& Archives() const { return m_session; }

 private:
  friend TmcTableSetPtr CreateTmcTableSet(FilePoolPtr storage);
  explicit TmcTableSet(FilePoolPtr storage);
  TmcTableSetPtr Self() const;
  bool OpenTable(Table table, const std::u16string& path);

  FilePoolPtr m_storage;
  mutable server::ArchiveSession m_session;
  std::unique_ptr<FsrFile> m_tables[kTableCount];
  uint32_t m_layouts[kTableCount] = {};
  bool m_open = false;
  TmcTableSetPtr::Rep* m_self = nullptr;
};

// Makes a closed table set over the pool; empty when memory runs out.
TmcTableSetPtr CreateTmcTableSet(FilePoolPtr storage);

class TmcLocation {
 public:
  TmcLocation(TmcTableSetPtr tables, uint32_t identifier);

  uint32_t Identifier() const { return m_identifier; }
  uint8_t CountryCode() const { return m_country; }
  uint8_t TableNumber() const { return m_table; }
  uint16_t LocationCode() const { return m_code; }
  std::string RoadNumber() const;
  std::string RoadName() const;
  std::string FirstName() const;
  std::string SecondName() const;
  // The identifier of the area it belongs to; 0 when missing.
  uint32_t Area() const;
  // The first name of that area.
  std::string AreaName() const;
  // The identifier of its line (road); 0 when missing.
  uint32_t Line() const;
  // "Loc2Type.fsr": class (0 point, 1 line, 2 area), type and subtype. False when the record is missing.
  bool Class(uint8_t& value) const;
  bool Type(uint8_t& value) const;
  bool Subtype(uint8_t& value) const;
  // The location, then up to `count` neighbours in the positive (true) or negative direction. False when the
  // location has no chain record.
  bool Chain(bool positive, uint32_t count, std::vector<uint32_t>& out) const;
  // The element references of the location, or of the chain over `extent` locations, filtered by the direction
  // relation of each place (any_direction takes all). `links` marks them with bit 31, else with their class
  // code. True when the output is not empty.
  bool NetworkElements(bool direction, uint32_t extent, std::vector<uint32_t>& out, bool any_direction,
                       bool links) const;

 private:
  std::string Text(TmcTableSet::Table table) const;
  uint32_t Reference(TmcTableSet::Table table) const;
  bool TypeByte(uint32_t field, uint8_t& value) const;
  // Appends the references of one location whose place passes `relation_ok`.
  void AppendElements(uint32_t identifier, int place, bool direction, std::vector<uint32_t>& out,
                      bool any_direction, bool links) const;

  TmcTableSetPtr m_tables;
  uint32_t m_identifier;
  uint8_t m_country;
  uint8_t m_table;
  uint16_t m_code;
};

class TmcEvent {
 public:
  TmcEvent(TmcTableSetPtr tables, uint16_t code);

  uint16_t Code() const { return m_code; }
  std::string Text() const;
  // A2, read once; 0 when missing.
  uint8_t UpdateClass();
  // A4: the duration type; 1 means dynamic, anything else longer-lasting.
  uint8_t DurationType() const { return Attribute(4, 0); }
  // A1 = 1: the event cancels the messages it names.
  bool Cancels() const { return Attribute(1, 0) == 1; }
  // A3: the directionality; 1 means the event concerns one direction.
  uint8_t Directionality() const { return Attribute(3, 0); }
  std::string UpdateClassName();
  uint8_t A5() const { return Attribute(5, 0); }
  uint8_t A6() const { return Attribute(6, 0); }
  uint8_t A7() const { return Attribute(7, 16); }
  uint8_t A8() const { return Attribute(8, 0); }

 private:
  uint8_t Attribute(uint32_t number, uint8_t missing) const;

  TmcTableSetPtr m_tables;
  uint16_t m_code;
  uint8_t m_update_class = 0;
  bool m_update_class_read = false;
};

// A bounded copy of a text field: at most the field's size, ending at the first zero byte.
std::string FieldText(const server::DatasetRecord& record, uint32_t field);

}  // namespace traffic
