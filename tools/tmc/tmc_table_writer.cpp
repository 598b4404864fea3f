// The TMC table writer: records packed byte by byte (little-endian numbers, fixed text fields), written through
// the one FSR writer.

#include "tools/tmc/tmc_table_writer.h"

#include <algorithm>
#include <cstring>

#include "archive/vxa_writer.h"
#include "foundation/fsr_writer.h"
#include "foundation/raw_file.h"

namespace tmc_tools {

namespace {

// Packs location, event and cookie records into byte buffers, saves each buffer as one FSR table,
// and can bundle finished files into an archive. The table writers append records through
// RecordBuilder, which adds to a buffer the caller owns, then hand the buffer to WriteNamed, which
// builds the path and calls WriteRawTable. The bytes appended per record must match the record
// size and the field type list, which are spelled out separately. PackFiles reads its files back
// from disk, so it runs after they are written.
class RecordBuilder {
 public:
  explicit RecordBuilder(std::vector<uint8_t>& out) : m_out(out) {}
  RecordBuilder& U8(uint32_t value) {
    m_out.push_back(static_cast<uint8_t>(value));
    return *this;
  }
  RecordBuilder& U16(uint32_t value) {
    // Low byte first whatever the host's byte order: 0x1234 goes out as 34 12, and bits above the
    // 16th are dropped.
    for (int i = 0; i < 2; ++i) m_out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
  }
  RecordBuilder& U32(uint32_t value) {
    for (int i = 0; i < 4; ++i) m_out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
  }
  // A text field of `size` bytes: the text cut to the field, zeros after it (none when it fills the field).
  RecordBuilder& Text(const std::string& text, size_t size) {
    // A 70-byte text in a 64-byte field keeps its first 64 bytes and gets no zero; a 5-byte text
    // is followed by 59 zeros.
    const size_t length = std::min(text.size(), size);
    m_out.insert(m_out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
    m_out.insert(m_out.end(), size - length, 0);
    return *this;
  }

 private:
  std::vector<uint8_t>& m_out;
};

std::string Join(const std::string& folder, const char* name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return (last == '/' || last == '\\') ? folder + name : folder + "/" + name;
}

bool WriteNamed(const std::string& folder, const char* name, const std::vector<int32_t>& types, size_t record_size,
                std::vector<uint8_t> records, std::vector<std::string>* written, std::string* error) {
  const std::string path = Join(folder, name);
  if (!WriteRawTable(path, types, record_size, std::move(records), error)) return false;
  // Only a finished table is listed, so after a failure the list still names the tables written
  // before it.
  if (written != nullptr) written->push_back(path);
  return true;
}

}  // namespace

bool WriteRawTable(const std::string& path, const std::vector<int32_t>& types, size_t record_size,
                   std::vector<uint8_t> records, std::string* error) {
  fsr::WriteRequest request;
  request.file = path.c_str();
  request.description = "TMC table";
  request.page_size = 4096;
  request.types = types.data();
  request.field_count = static_cast<uint16_t>(types.size());
  request.key_field_count = 1;
  if (!fsr::WriteRecordBytes(request, record_size, records)) {
    if (error != nullptr) *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool WriteLocationTables(const TmcTableContent& content, const std::string& folder, const TableLayouts& layouts,
                         std::vector<std::string>* written, std::string* error) {
  std::vector<uint8_t> types, first, second, road_name, road_number, area, line, chain;
  for (const LocationRecord& location : content.locations) {
    RecordBuilder type(types);
    type.U32(location.id).U8(location.location_class).U8(location.type).U8(location.subtype);
    // The extra byte brings the record from 7 to 8 bytes and belongs with the fifth field and the
    // size 8 chosen below; the three must change together.
    if (layouts.type_layout == 1) type.U8(0);
    // An empty name gives no record, so this table may hold fewer records than Loc2Type, which
    // gets one per location.
    if (!location.first_name.empty()) RecordBuilder(first).U32(location.id).Text(location.first_name, 64);
    if (!location.second_name.empty()) RecordBuilder(second).U32(location.id).Text(location.second_name, 64);
    if (!location.road_name.empty()) RecordBuilder(road_name).U32(location.id).Text(location.road_name, 64);
    if (!location.road_number.empty()) RecordBuilder(road_number).U32(location.id).Text(location.road_number, 8);
    if (location.area != 0) RecordBuilder(area).U32(location.id).U32(location.area);
    if (location.line != 0) RecordBuilder(line).U32(location.id).U32(location.line);
    // Decided by the flag and not by the values, so a chained location with both neighbours 0
    // still gets a record.
    if (location.chained) RecordBuilder(chain).U32(location.id).U32(location.positive).U32(location.negative);
  }
  const bool wide_type = layouts.type_layout == 1;
  const std::vector<int32_t> type_fields =
      wide_type ? std::vector<int32_t>{5, 1, 1, 1, 1} : std::vector<int32_t>{5, 1, 1, 1};
  // The chain stops at the first table that fails and leaves those before it on disk. A table
  // without records is still passed on to be written. A 4-byte id and a 64-byte name make 68; with
  // an 8-byte road number it is 12.
  return WriteNamed(folder, "Loc2Type.fsr", type_fields, wide_type ? 8 : 7, std::move(types), written, error) &&
         WriteNamed(folder, "Loc2First.fsr", {5, 11}, 68, std::move(first), written, error) &&
         WriteNamed(folder, "Loc2Second.fsr", {5, 11}, 68, std::move(second), written, error) &&
         WriteNamed(folder, "Loc2RoadName.fsr", {5, 11}, 68, std::move(road_name), written, error) &&
         WriteNamed(folder, "Loc2RoadNum.fsr", {5, 8}, 12, std::move(road_number), written, error) &&
         WriteNamed(folder, "Loc2Area.fsr", {5, 5}, 8, std::move(area), written, error) &&
         WriteNamed(folder, "Loc2Line.fsr", {5, 5}, 8, std::move(line), written, error) &&
         WriteNamed(folder, "Loc2Chain.fsr", {5, 5, 5}, 12, std::move(chain), written, error);
}

bool WriteEventTables(const TmcTableContent& content, const std::string& folder, std::vector<std::string>* written,
                      std::string* error) {
  std::vector<uint8_t> events, classes;
  for (const EventRecord& event : content.events) {
    RecordBuilder record(events);
    record.U16(event.code).Text(event.text, 128);
    // The eight attribute bytes fill the eight trailing fields: 2 for the code, 128 for the text
    // and these 8 make the record size 138.
    for (uint8_t attribute : event.attributes) record.U8(attribute);
  }
  for (const UpdateClassName& name : content.update_classes) {
    RecordBuilder(classes).U8(name.update_class).Text(name.name, 64);
  }
  return WriteNamed(folder, "Events.fsr", {3, 12, 1, 1, 1, 1, 1, 1, 1, 1}, 138, std::move(events), written, error) &&
         WriteNamed(folder, "EUC2SFN.fsr", {1, 11}, 65, std::move(classes), written, error);
}

bool WriteCookieTable(const TmcTableContent& content, const std::string& folder, const TableLayouts& layouts,
                      std::string* written, std::string* error) {
  std::vector<uint8_t> cookies;
  for (const CookieRecord& cookie : content.cookies) {
    RecordBuilder record(cookies);
    // The casts keep the bit pattern of negative numbers: element -1 is stored as FF FF FF FF,
    // flags -2 as FE FF.
    record.U32(cookie.location).U32(static_cast<uint32_t>(cookie.element)).U16(static_cast<uint16_t>(cookie.flags));
    if (layouts.cookie_layout == 1) record.U16(0);
  }
  // WriteNamed appends to a list while the caller wants one path; after a success the list holds
  // exactly one entry, so front() is valid.
  std::vector<std::string> files;
  const bool wide = layouts.cookie_layout == 1;
  if (!WriteNamed(folder, "Loc2Cookie.fsr", wide ? std::vector<int32_t>{4, 4, 2, 2} : std::vector<int32_t>{4, 4, 2},
                  wide ? 12 : 10, std::move(cookies), &files, error)) {
    return false;
  }
  if (written != nullptr) *written = files.front();
  return true;
}

bool PackFiles(const std::vector<std::string>& files, const std::string& archive, std::string* error) {
  vxa::ArchiveWriter writer;
  int root = -1;
  vxa::ArchiveWriter::Entry dot;
  dot.stored_path = ".";
  dot.directory = true;
  // Add fills root with the number of this directory entry, which the files below take as their
  // parent, so it has to come before them.
  writer.Add(dot, -1, &root);
  vxa::ArchiveWriter::Entry up;
  up.stored_path = "...";
  up.directory = true;
  writer.Add(up, -1);
  for (const std::string& file : files) {
    vxa::ArchiveWriter::Entry entry;
    const size_t cut = file.find_last_of("/\\");
    entry.stored_path = cut == std::string::npos ? file : file.substr(cut + 1);
    Win32RawFile raw;
    if (!ReadWholeRawFile(raw, file, entry.data)) {
      if (error != nullptr) *error = "cannot read " + file;
      return false;
    }
    entry.attributes = 0x20;
    if (writer.Add(entry, root) != vxa::ArchiveWriter::AddResult::kAdded) {
      if (error != nullptr) *error = "cannot add " + file + " to " + archive;
      return false;
    }
  }
  // Reached only when each file was read and added, so a failure above returns before the archive
  // is written.
  return writer.Write(archive, error);
}

}  // namespace tmc_tools
