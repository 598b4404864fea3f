// The ".rd" reader: keys and defaults, the checks that refuse a description before any level opens, the kind and
// budget of each level by build, the identifier tables and the archives of an archived set.
#include "routing/network/map_set.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/archive_pooled_file.h"
#include "foundation/directory_iterator.h"
#include "foundation/ini_file.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/ini_text.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/wcrt.h"
#include "routing/network/network_file.h"

namespace {

constexpr const char* kErrorTexts[] = {
    "no error",
    "the description's extension is not \"rd\" or \"RD\"",
    "the description does not open",
    "\"Format\" is not 0",
    "\"Maps\" is not 1 to 3",
    "the optimised-to-source table does not open",
    "the source-to-optimised table does not open or has other key fields than two integers",
    "a level's \"Page Size\" is not a multiple of 4 from 32 to 65536",
    "a level's \"Last page\" is not 0 to 65535",
    "a level's \"Last offset\" lies beyond its page",
    "a level's \"Crossings\" does not fit 24 bits",
    "a level's bounds are not finite numbers",
    "a level's network file does not open",
    "the store does not take another level",
    "a file name is not a plain name in the description's folder",
};
static_assert(sizeof(kErrorTexts) / sizeof(kErrorTexts[0]) == static_cast<size_t>(MapSetError::kCount));

constexpr int kMaxLevels = 3;
constexpr int64_t kMaxCrossings = int64_t{1} << 24;
constexpr uint32_t kMinHandheldBudget = 1536;
constexpr uint32_t kMaxHandheldBudget = 4096;
constexpr int32_t kDefaultCacheMaxPercent = 20;
// The source-to-optimised table's key fields: two 32-bit integers.
constexpr int32_t kIdTableKeyFields[] = {5, 5};

NetworkPath Text(std::string_view text) {
  NetworkPath result;
  for (const char c : text) result.push_back(static_cast<NetworkChar>(static_cast<unsigned char>(c)));
  return result;
}

// The 8-bit form of a path for the interfaces that take Windows-1252 names (tables, folder walks). A handheld path
// is resolved as the layer's wide functions resolve it (a leading separator starts at the device root, as for the
// description and the level files), and the 8-bit functions get the layer's 8-bit path of that same file: handing
// them the converted text would resolve it as a host path.
template <class Char>
std::string Narrow(const std::basic_string<Char>& path) {
  if constexpr (std::is_same_v<Char, char>) {
    return path;
  } else {
    if (path.empty()) return std::string();
    const std::string host = platform::HostPathW(path);
    if (host.empty()) return platform::Utf16ToCp1252(path);  // unmappable: the open that follows fails
    return platform::HostTextA(platform::Win32PathFromHost(host, false));
  }
}

template <class Char = NetworkChar>
std::basic_string<Char> FromNarrow(const std::string& text) {
  if constexpr (std::is_same_v<Char, char>) {
    return text;
  } else {
    return platform::Cp1252ToUtf16(text);
  }
}

// A path as the tools print it: the desktop's as given, the handheld's in UTF-8.
template <class Char>
std::string Printable(const std::basic_string<Char>& path) {
  if constexpr (std::is_same_v<Char, char>) {
    return path;
  } else {
    return platform::Utf16ToUtf8(path);
  }
}

// Fills `error` (when there is one) with a refusal of `file`; always false, for the caller to return.
bool Refuse(OpenError* error, const NetworkPath& file, OpenErrorCode code, MapSetError reason, int level = -1,
            uint64_t offset = OpenError::kNoOffset) {
  if (error == nullptr) return false;
  std::string text = MapSetErrorText(reason);
  if (level >= 0) text += " ([Map " + std::to_string(level) + "])";
  *error = OpenError(Printable(file), code, std::move(text), offset);
  return false;
}

// Why a level's network file did not open: not named, missing, shorter than its last page, or refused for what it
// holds.
bool RefuseLevelFile(OpenError* error, const NetworkPath& description, const NetworkLevelSetup& setup, int level) {
  if (setup.name.empty()) return Refuse(error, description, OpenErrorCode::kBadHeader, MapSetError::kLevelFile, level);
  std::unique_ptr<NetworkFileBackend> file = NetworkFileBackend::Create(setup.name.c_str(), 0, setup.from_archive);
  if (!file || !file->IsOpen()) {
    return Refuse(error, setup.name, OpenErrorCode::kMissing, MapSetError::kLevelFile, level);
  }
  file->Seek(0, 2);  // origin 2: the end
  const long size = file->Tell();
  file->Close();
  const uint64_t needed = (uint64_t{setup.end.page} + 1) * setup.page_size;
  if (size >= 0 && static_cast<uint64_t>(size) < needed) {
    return Refuse(error, setup.name, OpenErrorCode::kTruncated, MapSetError::kLevelFile, level,
                  static_cast<uint64_t>(size));
  }
  return Refuse(error, setup.name, OpenErrorCode::kBadRecord, MapSetError::kLevelFile, level);
}

bool IsSeparator(NetworkChar c) { return c == NetworkChar('\\') || c == NetworkChar('/'); }

// A value in the build's text: Windows-1252 on the desktop, as the 8-bit reading functions give it.
template <class Char = NetworkChar>
std::basic_string<Char> InCallerText(const std::u16string& value) {
  if constexpr (std::is_same_v<Char, char>) {
    return platform::Utf16ToCp1252(value);
  } else {
    return value;
  }
}
[[maybe_unused]] std::u16string Wide(const std::string& text) { return platform::Cp1252ToUtf16(text); }
[[maybe_unused]] std::u16string Wide(const std::u16string& text) { return text; }

// The description's keys, taken from the file parsed once (the build's ini access: 8-bit names on the desktop,
// UTF-16 on the handheld) with the reading rules of the private-profile functions and IniFile: an integer of a
// missing or empty value is the default, a decimal number is the default when the value does not begin with one,
// a missing text is empty. An unreadable file gives every default.
class Description {
 public:
  explicit Description(const NetworkPath& path) : m_text(platform::ReadProfileFile(path.c_str())) {}

  int Int(const char* section, const char* key, int fallback) const {
    const std::optional<std::u16string> value = Value(section, key);
    if (!value || value->empty()) return fallback;
    return static_cast<int>(platform::ParseProfileInt(*value));
  }
  NetworkPath String(const char* section, const char* key) const {
    const std::optional<std::u16string> value = Value(section, key);
    return value ? InCallerText(*value) : NetworkPath();
  }
  double Double(const char* section, const char* key, double fallback) const {
    const std::optional<std::u16string> value = Value(section, key);
    if (!value) return fallback;
    // The number is read from the text as the build's reading hands it over (in Windows-1252 on the desktop).
    const std::u16string text = Wide(InCallerText(*value));
    WCHAR* end = nullptr;
    const double number = wcstod(text.c_str(), &end);
    return end == text.c_str() ? fallback : number;
  }

 private:
  std::optional<std::u16string> Value(const char* section, const char* key) const {
    if (!m_text) return std::nullopt;
    return m_text->Value(platform::Cp1252ToUtf16(section), platform::Cp1252ToUtf16(key));
  }

  std::shared_ptr<const platform::IniText> m_text;
};

// Whether a file name of the description names a file of its own folder (the platform's one rule).
// One of the two is unused in each build.
[[maybe_unused]] bool IsPlainFileName(const std::string& name) {
  return platform::IsPlainName(platform::Cp1252ToUtf16(name));
}
[[maybe_unused]] bool IsPlainFileName(const std::u16string& name) { return platform::IsPlainName(name); }

// A file name of the description, which lies in the description's folder (ReadDescription refuses any other).
// `prefix` is that folder with the separator the description's own path ends it with, so a printed path never
// mixes the two.
NetworkPath Resolve(const NetworkPath& prefix, const NetworkPath& name) {
  if (name.empty() || prefix.empty()) return name;
  return prefix + name;
}

struct LevelValues {
  NetworkLevelSetup setup;
  int32_t first_id = -1;
};

// The level's keys, checked. kNone when the level may be opened.
MapSetError ReadLevel(const Description& description, const NetworkPath& prefix, int level, LevelValues& values) {
  const std::string section = "Map " + std::to_string(level);
  const char* s = section.c_str();
  const int page_size = description.Int(s, "Page Size", 0);
  const int last_page = description.Int(s, "Last page", 0);
  const int last_offset = description.Int(s, "Last offset", 0);
  const int64_t crossings = static_cast<uint32_t>(description.Int(s, "Crossings", 0));
  if (page_size < 0 || !IsValidNetworkPageSize(static_cast<uint32_t>(page_size))) return MapSetError::kPageSize;
  if (last_page < 0 || last_page > 0xFFFF) return MapSetError::kLastPage;
  // Equal to the page size is valid: the last record filled its page. An offset is 16 bits whatever the page.
  if (last_offset < 0 || last_offset > page_size || last_offset > 0xFFFF) return MapSetError::kLastOffset;
  if (crossings >= kMaxCrossings) return MapSetError::kCrossings;
  const float bounds[4] = {static_cast<float>(description.Double(s, "x1", 0.0)),
                           static_cast<float>(description.Double(s, "y1", 0.0)),
                           static_cast<float>(description.Double(s, "x2", 0.0)),
                           static_cast<float>(description.Double(s, "y2", 0.0))};
  for (const float b : bounds) {
    if (!std::isfinite(b)) return MapSetError::kBounds;
  }
  // An empty name is refused when the level's file does not open; an empty index means none.
  const NetworkPath name = description.String(s, "Name");
  const NetworkPath index = description.String(s, "Index");
  if ((!name.empty() && !IsPlainFileName(name)) || (!index.empty() && !IsPlainFileName(index))) {
    return MapSetError::kFileName;
  }
  NetworkLevelSetup& setup = values.setup;
  setup.name = Resolve(prefix, name);
  setup.index_name = Resolve(prefix, index);
  setup.crossings = static_cast<uint32_t>(crossings);
  setup.end = ElementId{static_cast<uint16_t>(last_page), static_cast<uint16_t>(last_offset)};
  setup.bounds = DegreeRect{bounds[0], bounds[1], bounds[2], bounds[3]};
  setup.page_size = static_cast<uint32_t>(page_size);
  setup.mode = 0;
  setup.no_index = false;
  setup.separated = description.Int(s, "Separated", 0) != 0;
  values.first_id = description.Int(s, "Optimization start", -1);
  return MapSetError::kNone;
}

bool OpenTable(FsrFile& table, const NetworkPath& name, bool archived) {
  const std::string narrow = Narrow(name);
  return archived ? OpenArchivedFsrTable(table, narrow.c_str()) : table.Open(narrow.c_str());
}

// An id table the table reader refused: its code, offset and reason after the map set's own.
bool RefuseTable(OpenError* error, const NetworkPath& name, const FsrFile& table, MapSetError reason) {
  const OpenError& refused = table.LastOpenError();
  if (!refused.IsSet() || refused.Code() == OpenErrorCode::kMissing) {
    return Refuse(error, name, OpenErrorCode::kMissing, reason);
  }
  Refuse(error, name, refused.Code(), reason, -1, refused.offset);
  if (error != nullptr && !refused.text.empty()) error->text += ": " + refused.text;
  return false;
}

std::unique_ptr<NetworkFile> MakeFile(NetworkFileKind kind, const EngineLinkPtr& link) {
  switch (kind) {
    case NetworkFileKind::kWhole:
      return std::make_unique<WholeNetworkFile>(link);
    case NetworkFileKind::kMapped:
      return std::make_unique<MappedNetworkFile>(link);
    case NetworkFileKind::kPaged:
      break;
  }
  return std::make_unique<NetworkFile>(link);
}

}  // namespace

const char* MapSetErrorText(MapSetError error) {
  const auto index = static_cast<size_t>(error);
  return index < static_cast<size_t>(MapSetError::kCount) ? kErrorTexts[index] : "unknown error";
}

MapSet& MapSet::Current() {
  static MapSet instance;
  return instance;
}

bool MapSet::HasDescriptionExtension(const NetworkPath& path) {
  const size_t dot = path.rfind(NetworkChar('.'));
  if (dot == NetworkPath::npos) return false;
  const NetworkPath extension = path.substr(dot + 1);
  return extension == Text("rd") || extension == Text("RD");
}

NetworkFileKind MapSet::ChooseKind(uint32_t size_kilobytes, uint32_t budget_kilobytes, int32_t vxa,
                                   bool defragmented) {
  // Mapped pages are used as stored, so compact pages are never mapped.
  if (kHandheldNetwork && vxa != 1 && !defragmented) return NetworkFileKind::kMapped;
  return size_kilobytes <= budget_kilobytes ? NetworkFileKind::kWhole : NetworkFileKind::kPaged;
}

uint32_t MapSet::HandheldBudget(int32_t percent, const MEMORYSTATUS& status) {
  const uint64_t free_bytes = std::min<uint64_t>(status.dwAvailPhys, status.dwAvailVirtual);
  const int64_t budget = static_cast<int64_t>(free_bytes >> 10) * percent / 100;
  return static_cast<uint32_t>(std::clamp<int64_t>(budget, kMinHandheldBudget, kMaxHandheldBudget));
}

uint32_t MapSet::HandheldLevelBudget(uint32_t budget, int level) {
  return static_cast<uint32_t>(budget * (level == 2 ? 0.5 : 0.25));
}

uint32_t MapSet::LevelBudget(const std::function<int(const char*, const char*, int)>& value, int level) {
  if constexpr (kHandheldNetwork) {
    if (m_handheld_budget == 0) {
      MEMORYSTATUS status{};
      status.dwLength = sizeof(status);
      GlobalMemoryStatus(&status);
      m_handheld_budget =
          HandheldBudget(value("Preferences", "CacheMaxPercent", kDefaultCacheMaxPercent), status);
    }
    return HandheldLevelBudget(m_handheld_budget, level);
  } else {
    const std::string key = "Read " + std::to_string(level);
    return static_cast<uint32_t>(value("Cache", key.c_str(), level == 0 ? 1536 : 1024));
  }
}

bool MapSet::ReadDescription(RoadNetworkStore& store, const NetworkPath& path, EngineLinkPtr link,
                             OpenError* error) {
  if (error != nullptr) error->Clear();
  // A description that cannot be read would otherwise be refused for its first missing key.
  {
    std::unique_ptr<NetworkFileBackend> file = NetworkFileBackend::Create(path.c_str(), 0, false);
    if (!file || !file->IsOpen()) return Refuse(error, path, OpenErrorCode::kMissing, MapSetError::kDescription);
    file->Close();
  }
  const Description description(path);
  const int maps = description.Int("General", "Maps", 0);
  const int format = description.Int("General", "Format", -1);
  const bool additional = description.Int("General", "Additional street attributes", 0) != 0;
  const int vxa = description.Int("General", "Vxa", 0);
  store.SetAdditionalStreetAttributes(additional);
  // Checked before anything is mounted or opened: a refused description leaves no trace.
  if (format != 0) return Refuse(error, path, OpenErrorCode::kBadHeader, MapSetError::kFormat);
  if (maps < 1 || maps > kMaxLevels) return Refuse(error, path, OpenErrorCode::kBadHeader, MapSetError::kMapCount);
  const bool defragmented = description.Int("General", "DeFrag", 0) != 0;

  const size_t folder_end = [&] {
    for (size_t i = path.size(); i > 0; --i) {
      if (IsSeparator(path[i - 1])) return i - 1;
    }
    return NetworkPath::npos;
  }();
  // A description named without a folder lies in the current folder, as do the names in it.
  const NetworkPath folder = folder_end == NetworkPath::npos ? NetworkPath() : path.substr(0, folder_end);
  const NetworkPath prefix = folder_end == NetworkPath::npos ? NetworkPath() : path.substr(0, folder_end + 1);

  LevelValues levels[kMaxLevels];
  for (int i = 0; i < maps; ++i) {
    const MapSetError refused = ReadLevel(description, prefix, i, levels[i]);
    if (refused != MapSetError::kNone) return Refuse(error, path, OpenErrorCode::kBadHeader, refused, i);
  }
  const NetworkPath o2s = description.String("General", "O2SFsr");
  const NetworkPath s2o = description.String("General", "S2OFsr");
  if ((!o2s.empty() && !IsPlainFileName(o2s)) || (!s2o.empty() && !IsPlainFileName(s2o))) {
    return Refuse(error, path, OpenErrorCode::kBadHeader, MapSetError::kFileName);
  }

  if (vxa != 0) {
    store.MountedArchives().UnmountAll();
    const std::string narrow_folder = folder.empty() ? std::string(".") : Narrow(folder);
    for (DirectoryIterator entry(narrow_folder, "*.vxa", false, DirectoryIterator::Entries::kFilesOnly);
         entry.IsValid(); entry.Next()) {
      const NetworkPath archive = prefix + FromNarrow(entry.Name());
      store.MountedArchives().Mount(archive.c_str());
    }
    if (vxa == 1) ArchivePooledFile::Install();
  }
  if (link) store.SetEngineLink(link);

  if (!o2s.empty()) {
    const NetworkPath name = Resolve(prefix, o2s);
    if (!OpenTable(store.OptimisedToSimple().table, name, vxa == 1)) {
      return RefuseTable(error, name, store.OptimisedToSimple().table, MapSetError::kOptimisedToSourceTable);
    }
    store.OptimisedToSimple().mode = 1;
  }
  if (!s2o.empty()) {
    FsrTable& table = store.SimpleToOptimisedTable();
    const NetworkPath name = Resolve(prefix, s2o);
    if (!OpenTable(table, name, vxa == 1)) {
      return RefuseTable(error, name, table, MapSetError::kSourceToOptimisedTable);
    }
    if (!table.HasKeyFields(kIdTableKeyFields, sizeof(kIdTableKeyFields) / sizeof(kIdTableKeyFields[0]))) {
      return Refuse(error, name, OpenErrorCode::kBadHeader, MapSetError::kSourceToOptimisedTable);
    }
  }

  for (int i = 0; i < maps; ++i) {
    LevelValues& level = levels[i];
    level.setup.from_archive = vxa == 1;
    level.setup.additional_attributes = additional;
    level.setup.defragmented = defragmented;
    const auto value = [&](const char* section, const char* key, int fallback) {
      return description.Int(section, key, fallback);
    };
    const uint32_t budget = LevelBudget(value, i);
    const uint32_t size = static_cast<uint32_t>(
        ((static_cast<uint64_t>(level.setup.end.page) + 1) * level.setup.page_size) >> 10);
    std::unique_ptr<NetworkFile> file = MakeFile(ChooseKind(size, budget, vxa, defragmented), link);
    if (!file->Open(level.setup)) return RefuseLevelFile(error, path, level.setup, i);
    file->SetCacheSize(budget);
    file->SetFirstId(level.first_id);
    if (!store.AddPart(std::move(file))) return Refuse(error, path, OpenErrorCode::kBadRecord, MapSetError::kStore, i);
  }
  return true;
}

NetworkStorePtr MapSet::Open(const NetworkPath& path, EngineLinkPtr link, OpenError* error) {
  if (!HasDescriptionExtension(path)) {
    Refuse(error, path, OpenErrorCode::kBadHeader, MapSetError::kExtension);
    return NetworkStorePtr();
  }
  NetworkStorePtr store(new (std::nothrow) RoadNetworkStore());
  if (!store) {
    Refuse(error, path, OpenErrorCode::kUnreadable, MapSetError::kStore);
    return NetworkStorePtr();
  }
  if (!ReadDescription(*store, path, std::move(link), error)) return NetworkStorePtr();
  return store;
}

NetworkStorePtr MapSet::Open(const NetworkPath& path, six::IntfPtr<RetrievalEngine::IRetrievalEngine> engine,
                             OpenError* error) {
  if (!HasDescriptionExtension(path)) {
    Refuse(error, path, OpenErrorCode::kBadHeader, MapSetError::kExtension);
    return NetworkStorePtr();
  }
  NetworkStorePtr store(new (std::nothrow) RoadNetworkStore());
  if (!store) {
    Refuse(error, path, OpenErrorCode::kUnreadable, MapSetError::kStore);
    return NetworkStorePtr();
  }
  EngineLinkPtr link;
  if (engine) {
    // The link translates through the store that owns it, so the store outlives every use.
    RoadNetworkStore* owner = store.Get();
    link = EngineLinkPtr(new (std::nothrow) RetrievalEngineLink(
        std::move(engine), [owner](int32_t id) { return owner->TranslateId(id); },
        [owner](int32_t id) {
          // Only an optimised identifier has a chain: others translate to themselves.
          return owner->IsOptimisedAnywhere(id) ? owner->ReadChain(id) : std::vector<int32_t>{};
        }));
  }
  if (!ReadDescription(*store, path, std::move(link), error)) return NetworkStorePtr();
  return store;
}
