// ServerConfiguration: settings file, dataset search and version check, the current dataset's paths.
#include "handheld/onboard/server_configuration.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "foundation/ini_file.h"
#include "handheld/frame/data_folders.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/storage/archive_access.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/settings.h"

namespace server {

namespace {

// Mode-table indexes: read access, read sharing, OPEN_EXISTING, no flags.
constexpr uint32_t kRead = 0;
constexpr uint32_t kShareRead = 1;
constexpr uint32_t kOpenExisting = 2;

constexpr char16_t kDefaultConfigurationFile[] = u"\\Windows\\Vantok.ini";

// The cast copies nothing: the result is valid only as long as the text it points to.
LPCWSTR W(const char16_t* text) { return reinterpret_cast<LPCWSTR>(text); }

// Folder names compared as the device does: without regard to case, "/" and "\\" alike (settings written before
// the folder list had one separator still name their folder).
bool SameFolder(std::u16string a, std::u16string b) {
  // Replacing separators keeps the length, so unequal lengths can be refused before any
  // conversion. "\Maps/A" and "\maps\a" count as the same folder.
  if (a.size() != b.size()) return false;
  std::replace(a.begin(), a.end(), u'/', u'\\');
  std::replace(b.begin(), b.end(), u'/', u'\\');
  return platform::Utf16UpperString(a) == platform::Utf16UpperString(b);
}

// A missing key, a missing or unreadable value and an empty one all end in the default file, so
// the result is never empty. GetConfigurationFile relies on this.
std::u16string RegistryConfigurationFile() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, W(u"Software\\Apps\\NavigationServer"), 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return kDefaultConfigurationFile;
  }
  std::u16string value;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, W(u"Configuration file"), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      size >= sizeof(char16_t)) {
    // The first query gives only the size in bytes. A value of 10 bytes gets 5 characters plus one
    // zero, because registry text may be stored without its terminator; c_str() then cuts the
    // value at the first zero.
    std::u16string buffer(size / sizeof(char16_t) + 1, u'\0');
    DWORD read = static_cast<DWORD>(buffer.size() * sizeof(char16_t));
    if (RegQueryValueExW(key, W(u"Configuration file"), nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()),
                         &read) == ERROR_SUCCESS) {
      value.assign(buffer.c_str());
    }
  }
  RegCloseKey(key);
  return value.empty() ? std::u16string(kDefaultConfigurationFile) : value;
}

}  // namespace

MapDataset::MapDataset(ServerConfiguration* owner, std::u16string folder, const std::array<float, 4>& extent,
                       std::u16string description)
    : m_owner(owner), m_folder(std::move(folder)), m_extent(extent), m_description(std::move(description)) {}

// The lock is held through the call into the owner, so Orphan, and with it the configuration's
// destructor, waits until the answer is there.
bool MapDataset::IsCurrent() const {
  std::lock_guard<std::mutex> guard(m_owner_lock);
  return m_owner != nullptr && m_owner->IsCurrentDataset(m_folder);
}

// False for an orphaned dataset, for the one already current and for a folder that the owner's
// list does not hold; true once the owner has switched and its change signal has been emitted.
bool MapDataset::Select() {
  ServerConfiguration* owner = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_owner_lock);
    owner = m_owner;
  }
  return owner != nullptr && owner->SelectDataset(m_folder);
}

void MapDataset::Orphan() {
  std::lock_guard<std::mutex> guard(m_owner_lock);
  m_owner = nullptr;
}

ServerConfiguration::ServerConfiguration(IDatasetsPtr datasets)
    : m_locator(std::move(datasets)), m_datasets(new MapDatasetList()) {
  if (m_locator) {
    const std::u16string settings = m_locator->GetIniFile();
    if (!settings.empty()) {
      // The file name must be set before the language is read: ReadInt with an empty name would go
      // to the registry for another file. When the locator names no settings file, both wait for
      // the first GetConfigurationFile.
      m_configuration_file = settings;
      m_language = ReadInt(u"Properties", u"Language", 0);
    }
  }
}

ServerConfiguration::~ServerConfiguration() {
  // Pages may hold the list longer than the server: its datasets then answer without the configuration.
  if (m_datasets) {
    for (const MapDatasetPtr& dataset : *m_datasets) dataset->Orphan();
  }
}

std::u16string ServerConfiguration::GetConfigurationFile() {
  if (m_configuration_file.empty()) {
    // ReadInt calls back into this method while the name is empty. Setting the name first, to a
    // value that is never empty, ends that recursion.
    m_configuration_file = RegistryConfigurationFile();
    m_language = ReadInt(u"Properties", u"Language", 0);
  }
  return m_configuration_file;
}

std::u16string ServerConfiguration::ReadText(const char16_t* section, const char16_t* key, const char16_t* fallback) {
  const std::u16string file = GetConfigurationFile();
  std::u16string value;
  IniReadString(value, section, key, file, fallback);
  return value;
}

int32_t ServerConfiguration::ReadInt(const char16_t* section, const char16_t* key, int32_t fallback) {
  const std::u16string file = m_configuration_file.empty() ? GetConfigurationFile() : m_configuration_file;
  return IniReadInt(section, key, file, fallback);
}

void ServerConfiguration::WriteText(const char16_t* section, const char16_t* key, const std::u16string& value) {
  const std::u16string file = GetConfigurationFile();
  // Only a file of the device is rewritten: not one on a drive, nor one reached through a link out of the device.
  if (!platform::InsideDeviceRoot(file)) return;
  // A failed write is only reported to the debug output. Callers are not told and go on with the
  // value they hold in memory.
  if (IniWriteString(section, key, value, file) == 0) {
    OutputDebugStringA(("server configuration: writing " + platform::Utf16ToUtf8(file) + " failed\n").c_str());
  }
}

// Returns x1, y1, x2, y2 in that order, all zero when the folder has no routing description. A
// missing key reads as "0.0F", where strtof stops at the F and gives 0; text that is no number
// gives 0 too.
std::array<float, 4> ServerConfiguration::ReadExtent(const std::u16string& folder) {
  std::array<float, 4> extent{};
  const std::u16string description = RoutingDescriptionFile(folder);
  if (description.empty()) return extent;
  const char16_t* keys[] = {u"x1", u"y1", u"x2", u"y2"};
  for (size_t i = 0; i < 4; ++i) {
    const std::string text = platform::Utf16ToUtf8(IniFile::ReadString(u"Map 0", keys[i], description.c_str(), u"0.0F"));
    extent[i] = std::strtof(text.c_str(), nullptr);
  }
  return extent;
}

// The text before the first bar is the version and the rest the description: "v4.0|North" gives
// "v4.0" and "North". Without archive, file or bar the version stays kNoVersion and the
// description empty. The version must equal the DBVersion setting exactly, case included; the
// description is filled in even when it does not.
bool ServerConfiguration::CheckDatabaseVersion(const std::u16string& folder, std::u16string& description) {
  std::u16string version = kNoVersion;
  description.clear();
  {
    ArchiveSession session;
    const std::u16string archive = folder + u"\\maps\\maps.vxa";
    if (session.Mount(archive.c_str())) {
      ArchiveStream stream;
      const std::u16string info = folder + u"\\maps\\mapInfo.txt";
      if (stream.Open(info.c_str(), kRead, kShareRead, kOpenExisting, 0)) {
        const uint64_t size = stream.Size();
        // The limit is applied to the 64-bit size before it is narrowed, so a huge file cannot
        // cause a huge allocation. The text is then cut to the bytes really read.
        std::string bytes(static_cast<size_t>(std::min<uint64_t>(size, kMapInfoLimit)), '\0');
        bytes.resize(bytes.empty() ? 0 : stream.Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
        stream.Close();
        const std::u16string text = platform::Cp1252ToUtf16(bytes);
        const size_t bar = text.find(u'|');
        if (bar != std::u16string::npos) {
          version = text.substr(0, bar);
          description = text.substr(bar + 1);
        }
      }
    }
  }
  return version == ReadText(u"Properties", u"DBVersion", u"v4.0");
}

// Does its work once: as soon as a database folder is known, later calls return at once, while an
// empty one makes the next call search again. The locator's folder goes before the DB setting.
// That folder is only the place to search; when datasets are found, the folder of one of them
// replaces it.
void ServerConfiguration::Read() {
  if (!m_database_folder.empty()) return;
  std::u16string folder = m_locator ? m_locator->GetFolder() : std::u16string();
  if (folder.empty()) folder = ReadText(u"Vantok", u"DB", u"");
  if (!folder.empty() && !IsDevicePath(folder)) {
    // Datasets are looked for on the device only: a relative or drive path would walk host folders outside it.
    OutputDebugStringA(("server configuration: the database folder " + platform::Utf16ToUtf8(folder) +
                        " is not a device path; no dataset\n")
                           .c_str());
    folder.clear();
  }
  m_database_folder = folder;
  std::vector<std::u16string> candidates;
  ListDataFolders(folder, candidates);
  if (!candidates.empty() && m_datasets->empty()) {
    for (const std::u16string& candidate : candidates) {
      std::u16string description;
      if (!CheckDatabaseVersion(candidate, description)) continue;
      m_datasets->push_back(MapDatasetPtr(new MapDataset(this, candidate, ReadExtent(candidate), description)));
    }
  }
  if (!m_datasets->empty()) {
    // The first dataset is the fallback twice over: as the default when no last folder is stored,
    // and as the choice when the stored one matches no dataset.
    m_database_folder = m_datasets->front()->GetFolder();
    const std::u16string last = ReadText(u"Properties", u"Last used database directory", m_database_folder.c_str());
    for (const MapDatasetPtr& dataset : *m_datasets) {
      if (SameFolder(dataset->GetFolder(), last)) {
        // The dataset's own spelling is taken instead of the stored one, because IsCurrentDataset
        // compares exactly, without the tolerance of SameFolder.
        m_database_folder = dataset->GetFolder();
        break;
      }
    }
  }
  // Must come after the stored folder has been read above, since it overwrites that same key.
  WriteText(u"Properties", u"Last used database directory", m_database_folder);
}

// The getters that build on this one trigger the dataset search on their first use. The trailing
// separator is dropped because they append parts such as "/db".
std::u16string ServerConfiguration::Folder() {
  Read();
  return WithoutTrailingSeparator(m_database_folder);
}

std::u16string ServerConfiguration::GetNetworkPath() { return RoutingDescriptionFile(Folder()); }

std::u16string ServerConfiguration::GetMapPath() { return LevelListFile(Folder()); }

void ServerConfiguration::GetAddressDatabaseArgs(std::u16string& folder, std::u16string& section) {
  folder = Folder() + u"/db";
  section = ReadText(u"Properties", u"LanguageNative", u"English");
}

std::u16string ServerConfiguration::GetTmcFolder() { return Folder() + u"/tmc"; }

// Independent of the current dataset: it does not start the search.
std::u16string ServerConfiguration::GetProgramTmcFolder() const {
  std::u16string program = ProgramFolder();
  if (!program.empty() && program.back() == u'\\') program.pop_back();
  return program + u"/tmc";
}

std::u16string ServerConfiguration::GetConfigFilesDir(bool variant) {
  if (m_config_files_dir.empty()) {
    // Kept from the first call on, as is the variant below, so a later change of the setting has
    // no effect on this object.
    m_config_files_dir = ReadText(u"Properties", u"ConfigFilesDir", u"\\");
    // The guidance configuration lies on the device: another location is taken as the default.
    if (!IsDevicePath(m_config_files_dir)) m_config_files_dir = u"\\";
  }
  if (!variant) return m_config_files_dir;
  if (m_config_files_variant.empty()) {
    m_config_files_variant = m_config_files_dir;
    // "\CONFIGFILES\ADVISOR.VXA" becomes "\CONFIGFILES\ADVISOR_FSE.VXA"; a location too short to carry an
    // extension (the default "\") gets the mark at its end instead of losing characters.
    const size_t at = m_config_files_variant.size() >= 4 ? m_config_files_variant.size() - 4
                                                         : m_config_files_variant.size();
    // For the 24 characters of "\CONFIGFILES\ADVISOR.VXA" the mark goes in at 20, before the
    // extension; "\" becomes "\_FSE".
    m_config_files_variant.insert(at, u"_FSE");
  }
  return m_config_files_variant;
}

bool ServerConfiguration::IsCurrentDataset(const std::u16string& folder) const { return folder == m_database_folder; }

// Accepts only a folder spelled exactly as in the list, and refuses the current one, so selecting
// it again emits nothing.
bool ServerConfiguration::SelectDataset(const std::u16string& folder) {
  if (IsCurrentDataset(folder)) return false;
  const auto found = std::find_if(m_datasets->begin(), m_datasets->end(),
                                  [&](const MapDatasetPtr& dataset) { return dataset->GetFolder() == folder; });
  if (found == m_datasets->end()) return false;
  m_database_folder = (*found)->GetFolder();
  WriteText(u"Properties", u"Last used database directory", m_database_folder);
  // A locator that names no folder is left alone; one that does would otherwise still point to the
  // old dataset.
  if (m_locator && !m_locator->GetFolder().empty()) m_locator->SetPath(m_database_folder);
  // Emitted last, so that receivers asking for paths already get those of the new dataset. They
  // run before this call returns.
  m_changed.Emit();
  return true;
}

int32_t ServerConfiguration::GetAutoLog() { return ReadInt(u"GPS", u"AutoLog", 0); }

}  // namespace server
