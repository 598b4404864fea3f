// fsrtool: looks at and makes FSR table files. Dumps a header and records, finds a key (the record at or before
// it, and the records equal to it or beginning with it), and writes a table from CSV with given field types, key
// field count, page size and collation, optionally scrambled. Texts in tables are Windows-1252; the tool reads
// and prints UTF-8.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/csv_line.h"
#include "foundation/fsr_format.h"
#include "foundation/fsr_reader.h"
#include "foundation/fsr_value.h"
#include "foundation/fsr_writer.h"
#include "foundation/xlru_cache.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "tools/common/command_line.h"

namespace {

// Turns a command line into one of three table jobs and returns its exit code. ParseOptions sorts
// the arguments into an Options value, main takes the command name off the positional arguments,
// and Dump, Find or Write receives the rest. Text travels inward through EncodeField, which fills
// raw field bytes for a search key or a new record, and outward through FormatRecord and
// FormatValue, which render stored bytes. The code page conversion sits at those two ends, so the
// steps between them handle table bytes. A command reports trouble by returning the result of
// Usage or Fail, which main hands back as the exit code.
constexpr char kUsage[] =
    "usage:\n"
    "  fsrtool dump <table.fsr> [--from N] [--count N]\n"
    "      prints the header and the records (all, or --count of them from index --from)\n"
    "  fsrtool find <table.fsr> <key> [--prefix] [--count N]\n"
    "      <key> holds values of the leading key fields, separated by commas (\"1025\", \"Berlin,3\");\n"
    "      prints the record at or before the key and the records equal to it (--prefix: beginning with it)\n"
    "  fsrtool write <table.fsr> <input.csv> --types T,T,... --keys N [--page BYTES] [--collation 0-3]\n"
    "      [--scramble] [--description TEXT]\n"
    "      writes one record per CSV line (one value per field); type codes 0-15 as in the table format\n"
    "  fsrtool --help\n";

// Texts in tables are Windows-1252 and converted from and to UTF-8 here; file names stay as the shell gave them.
const tools::Tool g_tool("fsrtool", kUsage, tools::ArgumentText::kUtf8);

// For a command line that makes no sense; work that was understood but could not be done goes
// through Fail instead.
int Usage(const std::string& reason) { return g_tool.UsageError(reason); }

int Fail(const std::string& text) { return g_tool.Failure(text); }

std::string ToUtf8(std::string_view latin) { return platform::Cp1252ToUtf8(latin); }

// Bytes that are not valid UTF-8 pass through unchanged, so a CSV file already saved in
// Windows-1252 can be written without converting it first.
std::string FromUtf8(std::string_view text) {
  return platform::IsValidUtf8(text) ? platform::Utf8ToCp1252(text) : std::string(text);
}

// Accepts a number with spaces around it and demands that nothing else follows: " 42 " gives 42,
// "42x" is refused. The range is that of T, so "300" fails for uint8_t and "-1" for an unsigned
// type.
template <typename T>
bool ParseNumber(std::string_view text, T& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // from_chars does not take a leading plus sign, so it is dropped here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: the error code catches an empty text or an overflow, the end pointer
  // catches characters left over after a number.
  return error == std::errc() && end == text.data() + text.size();
}

template <typename T>
bool StoreNumber(std::string_view text, uint8_t* out) {
  T value{};
  if (!ParseNumber(text, value)) return false;
  // Copied bytewise because fields lie packed in the record, so `out` need not be aligned for T.
  std::memcpy(out, &value, sizeof value);
  return true;
}

// Encodes one value of a field type into `out` (the field's size). False when the text is no such value.
bool EncodeField(uint32_t type, std::string_view text, uint8_t* out) {
  switch (type) {
    case 0: return StoreNumber<int8_t>(text, out);
    case 1: return StoreNumber<uint8_t>(text, out);
    case 2: return StoreNumber<int16_t>(text, out);
    case 3: return StoreNumber<uint16_t>(text, out);
    case 4: return StoreNumber<int32_t>(text, out);
    case 5: return StoreNumber<uint32_t>(text, out);
    case 6: return StoreNumber<float>(text, out);
    case 7: return StoreNumber<double>(text, out);
    case 14: return StoreNumber<int64_t>(text, out);
    case 15: return StoreNumber<uint64_t>(text, out);
    // The remaining types are stored as text bytes. The length is checked after conversion,
    // because the field holds one byte per character: "Köln" is five bytes in UTF-8 but four here
    // and fits a field of four.
    default: {
      const std::string latin = FromUtf8(text);
      const uint32_t size = fsr::FieldTypeSize(type);
      if (latin.size() > size) return false;  // A text may fill its field, without terminator.
      // The zeros fill the rest of the field, so a short text leaves no stale bytes in a record or
      // key.
      std::memset(out, 0, size);
      std::memcpy(out, latin.data(), latin.size());
      return true;
    }
  }
}

std::string FormatValue(const FsrValue& value) {
  const uint32_t type = value.Type();
  if (fsr::IsTextType(type)) {
    std::string quoted(1, '"');
    quoted += ToUtf8(value.AsText());
    quoted += '"';
    return quoted;
  }
  if (type == 6 || type == 7) {
    std::ostringstream out;
    // Nine significant digits identify a float and seventeen a double, so a printed value can be
    // read back without loss. A float of 0.1 therefore shows as 0.100000001.
    out.precision(type == 6 ? 9 : 17);
    out << value.AsDouble();
    return out.str();
  }
  // The top half of the unsigned 64-bit range does not fit a signed number, so this type has its
  // own branch.
  if (type == 15) return std::to_string(value.AsUInt64());
  return std::to_string(value.AsInt64());
}

std::string FormatRecord(const fsr::FsrFieldTable& fields, const uint8_t* record, uint32_t record_size) {
  std::string line;
  for (const fsr::FieldEntry& field : fields.fields) {
    if (!line.empty()) line += ", ";
    // A field that starts past the record's end prints as "?" instead of being read. For the
    // others, the bytes left in the record go along as the limit.
    line += field.offset < record_size
                ? FormatValue(FsrValue(record + field.offset, field.type, record_size - field.offset))
                : "?";
  }
  return line;
}

// The optional members tell an option that was not given from one given as 0. The description is
// held in Windows-1252 already, as the table stores it.
struct Options {
  std::vector<std::string> positional;
  std::optional<std::string> types;
  std::optional<uint32_t> keys;
  uint32_t page = 8192;
  uint32_t collation = 0;
  bool scramble = false;
  bool prefix = false;
  std::optional<std::string> description;
  uint32_t from = 0;
  std::optional<uint32_t> count;
};

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string* error) {
  tools::SplitArguments split;
  if (!split.Split(args,
                   {{"--types"}, {"--keys"}, {"--page"}, {"--collation"}, {"--description"}, {"--from"}, {"--count"},
                    {"--scramble", false}, {"--prefix", false}},
                   error)) {
    return false;
  }
  options.positional = split.Positional();
  // An absent option counts as success and leaves `value` alone, which keeps the defaults set in
  // Options.
  auto number = [&](const char* name, uint32_t& value) {
    const std::string* text = split.Value(name);
    if (text == nullptr || ParseNumber(*text, value)) return true;
    if (error) *error = std::string(name) + " takes a number, not '" + *text + "'";
    return false;
  };
  uint32_t keys = 0;
  uint32_t count = 0;
  // The tests stop at the first bad number, so the message names that option.
  if (!number("--keys", keys) || !number("--page", options.page) || !number("--collation", options.collation) ||
      !number("--from", options.from) || !number("--count", count)) {
    return false;
  }
  if (split.Has("--keys")) options.keys = keys;
  if (split.Has("--count")) options.count = count;
  if (const std::string* text = split.Value("--types")) options.types = *text;
  if (const std::string* text = split.Value("--description")) options.description = FromUtf8(*text);
  options.scramble = split.Has("--scramble");
  options.prefix = split.Has("--prefix");
  return true;
}

int Dump(const Options& options) {
  if (options.positional.size() != 1) return Usage("dump takes one table");
  FsrFile table(FilePool::Create(1024));
  if (!table.Open(options.positional[0].c_str())) return Fail(table.LastOpenError().Describe());
  const fsr::FsrHeader& h = table.Header();
  std::cout << "version " << h.version << "\npage size " << h.page_size << "\nrecord size " << h.record_size
            << "\nkey size " << h.key_size << "\nrecords " << h.record_count << "\ndata pages " << h.PageCount()
            << "\nrecords per page " << h.RecordsPerPage() << "\nfields " << h.field_count << " (key fields "
            << h.key_field_count << ")\n";
  for (const fsr::FieldEntry& field : table.Fields()->fields) {
    std::cout << "  type " << field.type << " size " << field.size << " offset " << field.offset << "\n";
  }
  std::cout << "collation " << h.collation << "\ncreation time " << h.creation_time << "\ndescription \""
            << ToUtf8(h.description) << "\"\nscrambled " << (h.scrambled ? "yes" : "no") << "\n";
  // The sum is made in 64 bits so that a large --from plus --count cannot wrap around. With 12
  // records, --from 10 --count 5 gives min(15, 12) = 12 and prints #10 and #11.
  const uint32_t end = options.count ? std::min<uint64_t>(uint64_t{options.from} + *options.count, h.record_count)
                                     : h.record_count;
  FsrCursor cursor = table.At(static_cast<int32_t>(options.from));
  for (uint32_t i = options.from; i < end && cursor.IsValid(); ++i, cursor.Next()) {
    std::cout << "#" << cursor.Index() << ": " << FormatRecord(*table.Fields(), cursor.Record(), cursor.RecordSize())
              << "\n";
  }
  return 0;
}

int Find(const Options& options) {
  if (options.positional.size() != 2) return Usage("find takes a table and a key");
  FsrFile table(FilePool::Create(1024));
  if (!table.Open(options.positional[0].c_str())) return Fail(table.LastOpenError().Describe());
  const fsr::FsrFieldTable& fields = *table.Fields();
  const std::vector<std::string> values = SplitCsvLine(options.positional[1]);
  // Must come before the encoding loop, which indexes the key fields and writes into a buffer of
  // just the key's size.
  if (values.size() > fields.key_field_count) return Fail("more values than key fields");
  std::vector<uint8_t> key(fields.KeySize(), 0);
  size_t length = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const fsr::FieldEntry& field = fields.fields[i];
    if (!EncodeField(field.type, values[i], key.data() + field.offset)) {
      return Fail("not a value of type " + std::to_string(field.type) + ": " + values[i]);
    }
    // The key ends after the last field given. With an int32 field first, "1025" searches with 4
    // bytes, and the key fields behind it take no part. A short text still counts with its full
    // field size, zeros included.
    length = field.offset + field.size;
  }
  const FsrCursor at = table.Find({key.data(), length}, options.prefix);
  std::cout << "at or before: ";
  if (at.IsValid()) {
    std::cout << "#" << at.Index() << ": " << FormatRecord(fields, at.Record(), at.RecordSize()) << "\n";
  } else {
    std::cout << "(end)\n";
  }
  std::cout << (options.prefix ? "beginning with the key:\n" : "equal to the key:\n");
  uint32_t shown = 0;
  for (FsrRecordSet set = table.LowerBound({key.data(), length}, options.prefix); set.IsValid(); set.Next()) {
    // --count limits this list; the record at or before the key is printed regardless.
    if (options.count && shown == *options.count) break;
    std::cout << "#" << set.Cursor().Index() << ": " << FormatRecord(fields, set.Record(), set.Cursor().RecordSize())
              << "\n";
    ++shown;
  }
  if (shown == 0) std::cout << "(none)\n";
  return 0;
}

int Write(const Options& options) {
  if (options.positional.size() != 2 || !options.types || !options.keys) {
    return Usage("write takes a table, a CSV file, --types and --keys");
  }
  std::vector<int32_t> types;
  for (const std::string& text : SplitCsvLine(*options.types)) {
    int32_t type = 0;
    if (!ParseNumber(text, type)) return Fail("bad field type: " + text);
    types.push_back(type);
  }
  // The request holds the page size in 16 bits, where 65536 would turn into 0.
  if (options.page > 0xFFFF) return Fail("page size above 65535");
  if (types.size() > fsr::kMaxFields) return Fail("more than 65 fields");
  uint32_t record_size = 0;
  // Fields follow each other without padding, so an int32 and an int16 make a record of 6 bytes.
  // The encoding loop advances by the same sizes.
  for (int32_t type : types) record_size += fsr::FieldTypeSize(static_cast<uint32_t>(type));
  // A folder opens as an empty stream on the host: refuse it before it passes for a CSV file without lines.
  std::error_code code;
  if (std::filesystem::is_directory(options.positional[1], code)) {
    return Fail("cannot read " + options.positional[1] + ": it is a folder");
  }
  std::ifstream in(options.positional[1], std::ios::binary);
  if (!in) return Fail("cannot read " + options.positional[1]);
  std::vector<uint8_t> records;
  std::string line;
  // Blank lines are skipped but still counted, so an error names the line as an editor shows it.
  for (size_t line_number = 1; std::getline(in, line); ++line_number) {
    // The stream is binary, so a blank line ending in CR LF arrives as a lone "\r".
    if (line.empty() || line == "\r") continue;
    const std::vector<std::string> values = SplitCsvLine(line);
    if (values.size() != types.size()) {
      return Fail("line " + std::to_string(line_number) + ": " + std::to_string(values.size()) + " values for " +
                  std::to_string(types.size()) + " fields");
    }
    // Kept as an index, not a pointer, because the resize may move the buffer.
    const size_t start = records.size();
    records.resize(start + record_size, 0);
    uint32_t offset = 0;
    for (size_t i = 0; i < types.size(); ++i) {
      const auto type = static_cast<uint32_t>(types[i]);
      if (!EncodeField(type, values[i], records.data() + start + offset)) {
        return Fail("line " + std::to_string(line_number) + ": not a value of type " + std::to_string(type) + ": " +
                    values[i]);
      }
      offset += fsr::FieldTypeSize(type);
    }
  }
  // The request borrows pointers into `options` and `types`, so both must outlive the write call.
  fsr::WriteRequest request;
  request.file = options.positional[0].c_str();
  request.description = options.description ? options.description->c_str() : nullptr;
  request.page_size = static_cast<uint16_t>(options.page);
  // Clamped rather than cut off: a plain cast would turn 65536 into 0, a different collation from
  // the one asked for.
  request.collation = static_cast<int16_t>(options.collation > 0x7FFF ? 0x7FFF : options.collation);
  request.scramble = options.scramble ? 1 : 0;
  request.types = types.data();
  request.field_count = static_cast<uint16_t>(types.size());
  // Clamped for the same reason: 65537 would otherwise pass as 1 key field.
  request.key_field_count = static_cast<uint16_t>(std::min<uint32_t>(*options.keys, 0xFFFF));
  // Emptied first, so that a box found after a failed write belongs to this write and can serve as
  // its error text.
  platform::ClearRecordedMessageBoxes();
  if (!fsr::WriteRecordBytes(request, record_size, records)) {
    const auto boxes = platform::RecordedMessageBoxes();
    return Fail(boxes.empty() ? "write failed" : boxes.back().text);
  }
  // The divisor falls back to 1 because the record size can be 0, when the types add up to no
  // bytes.
  std::cout << "wrote " << records.size() / (record_size == 0 ? 1 : record_size) << " records to "
            << options.positional[0] << "\n";
  return 0;
}

}  // namespace

// The order matters: options are parsed first, then the command name is removed, so that each
// command finds its table at position 0, and the table name is converted before a command opens
// it.
int main(int argc, char** argv) {
  std::vector<std::string> args;
  if (const std::optional<int> done = g_tool.Start(argc, argv, args)) return *done;
  Options options;
  std::string error;
  if (!ParseOptions(args, options, &error)) return Usage(error);
  if (options.positional.empty()) return Usage("give a command");
  // A copy, since the erase below removes the element it comes from.
  const std::string command = options.positional.front();
  options.positional.erase(options.positional.begin());
  // The table's name goes to the 8-bit table functions.
  if (!options.positional.empty()) {
    std::string table;
    if (!tools::ToCodePage(options.positional[0], table, &error)) return Fail(error);
    options.positional[0] = table;
  }
  try {
    if (command == "dump") return Dump(options);
    if (command == "find") return Find(options);
    if (command == "write") return Write(options);
  } catch (const six::XLRUCache& error) {
    return Fail(std::string("page cache: ") + error.what());
  }
  // Reached when no name matched, since each command above returns.
  return Usage("unknown command " + command);
}
