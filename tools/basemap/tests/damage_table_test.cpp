// Every kind of file of a base map folder (maps, kwa, db) against every kind of damage, in process: each damaged
// copy is either refused naming the damaged file (by mapinfo --check or by the reader that opens it), answered
// through a documented fallback, or read back unchanged; none is answered silently wrong. With the folders'
// manifests, the check refuses every case and names the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "desktop/optimiser/optimiser_job.h"
#include "display/level_engine.h"
#include "foundation/file_pool.h"
#include "foundation/fsr_reader.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "routing/network/map_set.h"
#include "tools/basemap/address_database.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/map_check.h"
#include "tools/basemap/map_info.h"
#include "tools/common/folder_manifest.h"

namespace basemap {
namespace {

namespace fs = std::filesystem;

enum class Harm { kCutToZero, kCutToOne, kCutToHalf, kOneByteShort, kBitsFlipped, kDeleted };
constexpr Harm kHarms[] = {Harm::kCutToZero, Harm::kCutToOne, Harm::kCutToHalf, Harm::kOneByteShort,
                           Harm::kBitsFlipped, Harm::kDeleted};

const char* HarmName(Harm harm) {
  switch (harm) {
    case Harm::kCutToZero: return "cut to 0";
    case Harm::kCutToOne: return "cut to 1";
    case Harm::kCutToHalf: return "cut to half";
    case Harm::kOneByteShort: return "one byte short";
    case Harm::kBitsFlipped: return "bits flipped";
    case Harm::kDeleted: return "deleted";
  }
  return "?";
}

// Harms `path`; false when the damage would leave the file as it was (a 1-byte file cut to 1).
bool Apply(const std::string& path, Harm harm) {
  std::vector<uint8_t> bytes = platform::testing::ReadFileByteVector(path);
  const size_t size = bytes.size();
  switch (harm) {
    case Harm::kCutToZero: bytes.clear(); break;
    case Harm::kCutToOne: bytes.resize(std::min<size_t>(size, 1)); break;
    case Harm::kCutToHalf: bytes.resize(size / 2); break;
    case Harm::kOneByteShort: bytes.resize(size == 0 ? 0 : size - 1); break;
    case Harm::kBitsFlipped:
      // Inside the data rather than in a page's padding: a bit of each of three bytes spread over the file.
      for (size_t at : {size / 3, size / 2, size - size / 4}) {
        if (at < size) bytes[at] ^= 0x10;
      }
      break;
    case Harm::kDeleted: {
      std::error_code code;
      return fs::remove(path, code);
    }
  }
  if (bytes.size() == size && harm != Harm::kBitsFlipped) return false;
  return platform::testing::WriteFileBytes(path, bytes);
}

// How the readers answer a damaged copy where neither the check nor a reader names the file.
enum class Fallback {
  kNone,          // the answer must be the good map's
  kScannedWhole,  // a network level without its tree is scanned whole: the same routes, found slower
  kExportOnly,    // the object list is read by the export tool alone, which refuses it naming the file
};

struct FileKind {
  const char* file;  // relative to the base map folder
  Fallback fallback = Fallback::kNone;
};

const FileKind kKinds[] = {
    {"maps/basemap.lvl"},       {"maps/level0.rid"},       {"maps/level0.dat"},
    {"maps/level0.nam"},        {"maps/level0.sty"},       {"maps/level0_night.sty"},
    {"maps/level0.txt", Fallback::kExportOnly},            {"maps/MapInfo.txt"},
    {"maps/Countries.fsr"},     {"maps/Cookie2AreaId.fsr"}, {"maps/Cookie2Plz.fsr"},
    {"maps/Cookie2Country.fsr"}, {"maps/ETypeI.fsr"},      {"maps/C2Area.fsr"},
    {"maps/C2Country_Code.fsr"}, {"maps/C2PLZ.fsr"},       {"maps/EntryPoints.fsr"},
    {"maps/PLZes.fsr"},         {"maps/S2C.fsr"},          {"maps/SignpostInfo.fsx"},
    {"maps/ADAS.fsx"},          {"maps/AllCitiesByName.idx"}, {"maps/AllCitiesByCountry.idx"},
    {"maps/EAreaI.tre"},        {"maps/Hn1Byte.dcr"},      {"maps/Hn2Byte.dcr"},
    {"kwa/mapa.rd"},            {"kwa/0.map"},             {"kwa/1.map"},
    {"kwa/0.tree", Fallback::kScannedWhole},               {"kwa/optim2s.fsr"},
    {"kwa/simple2o.fsr"},       {"db/DATABASE.TXT"},       {"db/XO_AN.fsr"},
    {"db/XO_I.fsr"},            {"db/AllCitiesByName.fsr"}, {"db/HouseNumbers.fsr"},
    {"db/SCoords.fsr"},
};

// What the readers say of a map folder: every refusal and warning, and what they read, as text to compare.
struct Reading {
  std::vector<OpenError> refusals;
  std::string answers;
};

std::string Text(const std::vector<ObjectInfo>& objects) {
  std::string text;
  for (const ObjectInfo& object : objects) {
    text += std::to_string(object.id) + " " + std::to_string(object.code) + " " + object.name + " " +
            std::to_string(object.points.size()) + "\n";
    for (const IntPoint& point : object.points) text += std::to_string(point.x) + "," + std::to_string(point.y) + ";";
  }
  return text;
}

// The records of an FSR table as the reader gives them.
std::string TableRecords(const std::string& path, std::vector<OpenError>& refusals) {
  FsrFile table(FilePool::Create(1024));
  if (!table.Open(path.c_str())) {
    refusals.push_back(table.LastOpenError());
    return "refused";
  }
  std::string text = std::to_string(table.RecordCount()) + ":";
  uint32_t walked = 0;
  for (FsrCursor cursor = table.At(0); cursor.IsValid() && walked <= table.RecordCount(); cursor.Next(), ++walked) {
    text.append(reinterpret_cast<const char*>(cursor.Record()), cursor.RecordSize());
  }
  return text;
}

// The map through the engine (objects, names, index-table answers), the network through the map set, and every
// table of the folder through the table reader. A file without a reader of its own is read as its bytes.
Reading Read(const std::string& folder, const std::string& damaged) {
  Reading reading;
  {
    MapRetrievalEngine engine(FilePool::Create(4096));
    if (engine.Open(folder + "/maps/basemap.lvl", true)) {
      for (const OpenError& warning : engine.OpenWarnings()) reading.refusals.push_back(warning);
      reading.answers += Text(ObjectsInRect(engine, IntRect{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2,
                                                            INT32_MAX / 2}));
      engine.Close();
    } else {
      reading.refusals.push_back(engine.LastOpenError());
    }
  }
  OpenError refused;
  NetworkStorePtr network = MapSet::Current().Open(folder + "/kwa/mapa.rd", EngineLinkPtr(), &refused);
  if (!network) reading.refusals.push_back(refused);
  if (damaged.empty()) return reading;
  const std::string path = folder + "/" + damaged;
  if (fs::path(path).extension() == ".fsr") {
    reading.answers += TableRecords(path, reading.refusals);
  } else if (fs::exists(path) && fs::path(path).extension() != ".map" && fs::path(path).extension() != ".rid" &&
             fs::path(path).extension() != ".dat" && fs::path(path).extension() != ".nam") {
    // Text files are read by lines: a lost final line end changes nothing.
    std::string text = platform::testing::ReadFileBytes(path);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    reading.answers += text;
  }
  return reading;
}

bool Names(const std::vector<OpenError>& errors, const std::string& file) {
  for (const OpenError& error : errors) {
    const std::string& named = error.file;
    if (named.size() >= file.size() && named.compare(named.size() - file.size(), file.size(), file) == 0) return true;
  }
  return false;
}

std::string Lines(const std::vector<OpenError>& errors) {
  std::string text;
  for (const OpenError& error : errors) text += error.Describe() + "\n";
  return text;
}

class DamageTableTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_folder = std::make_unique<platform::testing::TempFolder>("damage_table_test");
    ASSERT_FALSE(s_folder->Path().empty());
    // The grid town of the server tests, with signposts and driver-assistance records, its network and its
    // address database.
    TownParameters parameters;
    parameters.columns = 10;
    parameters.rows = 10;
    parameters.spacing = 0.004;
    parameters.origin_x = 11.5;
    parameters.origin_y = 49.9;
    parameters.seed = 5;
    parameters.guidance = true;
    const TownModel model(parameters);
    BaseMapResult result;
    std::string error;
    ASSERT_TRUE(BuildBaseMap(model, Good(), result, &error, IndexForm::kAreaTree, WithNetwork::kYes,
                             WithAddressDatabase::kYes))
        << error;
    // The builder writes the manifests; the good map keeps them in a copy and is checked without them.
    fs::copy(Good(), Manifested(), fs::copy_options::recursive);
    for (const char* folder : {"maps", "kwa", "db"}) {
      ASSERT_TRUE(fs::remove(fs::path(Good()) / folder / tools::kManifestName)) << folder;
    }
  }
  static void TearDownTestSuite() { s_folder.reset(); }

  static std::string Good() { return s_folder->Path() + "/good"; }
  static std::string Manifested() { return s_folder->Path() + "/manifested"; }
  static std::string Copy() { return s_folder->Path() + "/copy"; }

  // A fresh copy of `from` with `file` harmed; false when the harm changes nothing.
  static bool MakeCopy(const std::string& from, const std::string& file, Harm harm) {
    std::error_code code;
    fs::remove_all(Copy(), code);
    fs::copy(from, Copy(), fs::copy_options::recursive, code);
    EXPECT_FALSE(code) << code.message();
    return Apply(Copy() + "/" + file, harm);
  }

  static inline std::unique_ptr<platform::testing::TempFolder> s_folder;
};

TEST_F(DamageTableTest, TheGoodMapsPassTheCheck) {
  EXPECT_EQ(Lines(CheckMap(Good())), "");
  EXPECT_EQ(Lines(CheckMap(Manifested())), "");
  EXPECT_EQ(Lines(CheckMap(Manifested() + "/maps/basemap.lvl")), "");
  for (const FileKind& kind : kKinds) EXPECT_TRUE(fs::exists(Good() + "/" + kind.file)) << kind.file;
}

// The manifest's size and CRC-32 find every damage, flipped bits inside a table that still reads included.
TEST_F(DamageTableTest, WithTheManifestEveryDamageIsRefusedNamingTheFile) {
  for (const FileKind& kind : kKinds) {
    for (const Harm harm : kHarms) {
      SCOPED_TRACE(std::string(kind.file) + ", " + HarmName(harm));
      if (!MakeCopy(Manifested(), kind.file, harm)) continue;
      const std::vector<OpenError> problems = CheckMap(Copy());
      EXPECT_TRUE(Names(problems, kind.file)) << Lines(problems);
    }
  }
}

// Without a manifest the check is structural: every cut or removal is named by the check or by the reader that
// opens the file, takes its documented fallback, or leaves what the readers answer as it was. Flipped bits inside
// data that keeps its structure can only be found through the manifest (above); here they must not crash a reader.
TEST_F(DamageTableTest, WithoutTheManifestNoDamageIsAnsweredSilentlyWrong) {
  const Reading good = Read(Good(), "");
  ASSERT_EQ(Lines(good.refusals), "");
  for (const FileKind& kind : kKinds) {
    const Reading good_file = Read(Good(), kind.file);
    for (const Harm harm : kHarms) {
      SCOPED_TRACE(std::string(kind.file) + ", " + HarmName(harm));
      if (!MakeCopy(Good(), kind.file, harm)) continue;
      const std::vector<OpenError> problems = CheckMap(Copy());
      const Reading damaged = Read(Copy(), kind.file);
      if (Names(problems, kind.file) || Names(damaged.refusals, kind.file)) continue;
      if (kind.fallback != Fallback::kNone || harm == Harm::kBitsFlipped) continue;
      // Compared whole, printed short: the answers run to kilobytes.
      EXPECT_TRUE(damaged.answers == good_file.answers) << "answered silently wrong; the check said:\n"
                                                        << Lines(problems) << "the readers said:\n"
                                                        << Lines(damaged.refusals);
    }
  }
}

// The readers behind the tools refuse a damaged level or id table naming it, not the description or level list that
// names it; the tools print these errors as they are.
TEST_F(DamageTableTest, RefusalsNameTheFileAtFault) {
  const struct {
    const char* file;
    Harm harm;
  } cases[] = {
      {"kwa/0.map", Harm::kCutToHalf},          {"kwa/1.map", Harm::kDeleted},
      {"kwa/optim2s.fsr", Harm::kOneByteShort}, {"kwa/simple2o.fsr", Harm::kCutToOne},
      {"kwa/optim2s.fsr", Harm::kDeleted},      {"maps/level0.rid", Harm::kOneByteShort},
      {"maps/level0.rid", Harm::kDeleted},      {"maps/level0.sty", Harm::kCutToZero},
  };
  for (const auto& damage : cases) {
    SCOPED_TRACE(std::string(damage.file) + ", " + HarmName(damage.harm));
    ASSERT_TRUE(MakeCopy(Good(), damage.file, damage.harm));
    if (std::string(damage.file).rfind("kwa/", 0) == 0) {
      OpenError refused;
      EXPECT_FALSE(MapSet::Current().Open(Copy() + "/kwa/mapa.rd", EngineLinkPtr(), &refused));
      EXPECT_TRUE(Names({refused}, damage.file)) << refused.Describe();
      // The optimiser's job (optjob, lzexport) keeps the same error.
      std::unique_ptr<OptimiserJob> job = OptimiserJobFactory();
      EXPECT_FALSE(job->RunJobFile(Copy() + "/kwa/mapa.rd"));
      EXPECT_TRUE(Names({job->LastOpenError()}, damage.file)) << job->LastOpenError().Describe();
    } else {
      LevelEnginePtr engine = CreateLevelEngine(1024);
      EXPECT_FALSE(engine->Open(Copy() + "/maps/basemap.lvl"));
      EXPECT_TRUE(Names({engine->LastOpenError()}, damage.file)) << engine->LastOpenError().Describe();
    }
  }
}

}  // namespace
}  // namespace basemap
