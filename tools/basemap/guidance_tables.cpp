// Guidance tables of a base map: signpost and driver-assistance records through the FSX writer, sign tables as
// TAB-separated text.
#include "tools/basemap/guidance_tables.h"

#include <filesystem>
#include <map>
#include <sstream>
#include <system_error>

#include "desktop/indexgen/staged_files.h"
#include "foundation/byte_order.h"
#include "foundation/fsx_writer.h"
#include "platform/kernel/paths.h"

namespace basemap {
namespace {

constexpr char kSignpostTable[] = "SignpostInfo.fsx";
constexpr char kAdasTable[] = "ADAS.fsx";
constexpr char kSignFolder[] = "adas";
constexpr char kCookie2Sign[] = "Cookie2Sign.txt";
constexpr char kSign2Enum[] = "Sign2Enum.txt";
constexpr char kEnum2Info[] = "Enum2Info.txt";
// Both tables are keyed by the object id alone.
constexpr int32_t kKeyTypes[] = {4};
constexpr size_t kSignpostCodeSize = 6;
// Flag bit of a driver-assistance record: its attribute word holds values.
constexpr uint8_t kAdasWordValid = 0x01;

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Object id, value (the level-0 id of the piece the sign leads onto, 0 for none), the code in 6 zero-padded bytes,
// the zero-terminated text.
std::vector<uint8_t> SignpostRecord(uint32_t id, const TownSignpost& signpost, const std::vector<uint32_t>& cookies) {
  std::vector<uint8_t> record;
  AppendU32(record, id);
  const bool leads = signpost.leads_onto >= 0 && static_cast<size_t>(signpost.leads_onto) < cookies.size();
  AppendU32(record, leads ? cookies[static_cast<size_t>(signpost.leads_onto)] : 0);
  for (size_t i = 0; i < kSignpostCodeSize; ++i) {
    record.push_back(i < signpost.code.size() ? static_cast<uint8_t>(signpost.code[i]) : 0);
  }
  record.insert(record.end(), signpost.text.begin(), signpost.text.end());
  record.push_back(0);
  return record;
}

// Object id, flags, three bytes of padding, the attribute word, an empty variable part.
std::vector<uint8_t> AdasRecord(uint32_t id, const TownAdas& adas) {
  std::vector<uint8_t> record(14, 0);
  StoreU32(record.data(), id);
  record[4] = kAdasWordValid;
  StoreU32(record.data() + 8, adas.word);
  return record;
}

bool WriteTable(const std::string& path, std::vector<std::vector<uint8_t>>& records, std::string* error) {
  std::string reason;
  if (!fsx::WriteTable({path.c_str(), 8192, kKeyTypes, 1, 0}, records, &reason)) {
    return Fail(error, "cannot write " + path + ": " + reason);
  }
  return true;
}

// A text file under a temporary name, renamed over `path` when complete.
bool WriteText(const std::string& path, const std::string& text, std::string* error) {
  std::ostringstream messages;
  if (!WriteWholeFile(path, std::vector<uint8_t>(text.begin(), text.end()), messages)) {
    return Fail(error, "cannot write " + path);
  }
  return true;
}

bool Remove(const std::string& path, std::string* error) {
  std::error_code code;
  std::filesystem::remove_all(platform::HostPathA(path), code);
  return code ? Fail(error, "cannot remove " + path) : true;
}

}  // namespace

bool WriteGuidanceTables(const TownModel& model, const std::string& maps_folder, const std::vector<uint32_t>& cookies,
                         std::string* error) {
  std::vector<std::vector<uint8_t>> signposts;
  std::vector<std::vector<uint8_t>> adas;
  std::string cookie2sign;
  // Sign code -> its text; each sign gets the enumeration value of its place in this list.
  std::map<uint16_t, std::string> signs;
  for (size_t i = 0; i < model.Objects().size() && i < cookies.size(); ++i) {
    const TownObject& object = model.Objects()[i];
    if (cookies[i] == 0) continue;
    for (const TownSignpost& signpost : object.signposts) signposts.push_back(SignpostRecord(cookies[i], signpost, cookies));
    if (object.adas) {
      adas.push_back(AdasRecord(cookies[i], *object.adas));
      if (object.adas->sign != 0) {
        cookie2sign += std::to_string(cookies[i]) + "\t" + std::to_string(object.adas->sign) + "\n";
        signs.emplace(object.adas->sign, object.adas->sign_text);
      }
    }
  }
  const std::string folder = maps_folder + "/";
  if (signposts.empty()) {
    if (!Remove(folder + kSignpostTable, error)) return false;
  } else if (!WriteTable(folder + kSignpostTable, signposts, error)) {
    return false;
  }
  if (adas.empty()) return Remove(folder + kAdasTable, error) && Remove(folder + kSignFolder, error);
  if (!WriteTable(folder + kAdasTable, adas, error)) return false;

  const std::string sign_folder = folder + kSignFolder;
  std::error_code code;
  std::filesystem::create_directories(platform::HostPathA(sign_folder), code);
  if (code) return Fail(error, "cannot create the folder " + sign_folder);
  std::string sign2enum;
  std::string enum2info;
  int32_t enumeration = 1;
  for (const auto& [sign, text] : signs) {
    sign2enum += std::to_string(sign) + "\t" + std::to_string(enumeration) + "\n";
    enum2info += std::to_string(enumeration) + "\t" + text + "\n";
    ++enumeration;
  }
  return WriteText(sign_folder + "/" + kCookie2Sign, cookie2sign, error) &&
         WriteText(sign_folder + "/" + kSign2Enum, sign2enum, error) &&
         WriteText(sign_folder + "/" + kEnum2Info, enum2info, error);
}

}  // namespace basemap
