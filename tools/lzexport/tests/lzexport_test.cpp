// lzexport end to end on a synthetic grid: the extract under its final name and nothing else on success, and for
// every refusal, failure and cancel the right exit code with nothing left behind.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "desktop/export/tests/export_fixture.h"
#include "display/level_engine.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "routing/network/network_element.h"
#include "routing/network/network_record.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/base_network.h"
#include "tools/lzexport/lzexport.h"
#include "tools/lzexport/tests/extract_route.h"
#include "tools/netinfo/net_info.h"
#include "tools/routecli/route_cli.h"

namespace {

namespace fs = std::filesystem;

using platform::testing::ReadFileBytes;
using platform::testing::SortedFileNames;

class Lzexport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_folder = new platform::testing::TempFolder("lzexport");
    basemap::TownParameters parameters;
    parameters.columns = 10;
    parameters.rows = 10;
    parameters.spacing = 0.002;
    parameters.origin_x = 11.5;
    parameters.origin_y = 50.0;
    parameters.seed = 3;
    basemap::BaseMapResult result;
    std::string error;
    s_base = s_folder->Path() + "/base";
    s_built = basemap::BuildBaseMap(basemap::TownModel(parameters), s_base, result, &error);
    if (!s_built) std::fprintf(stderr, "base map: %s\n", error.c_str());
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(s_built);
    m_target = s_folder->Path() + "/target" + std::to_string(++s_count);
    fs::create_directories(m_target);
  }

  // Runs the program; its exit code, stdout and stderr.
  int Run(const std::string& arguments) {
    const std::string out = m_target + ".out";
    const std::string err = m_target + ".err";
    const int status = std::system((std::string(LZEXPORT_COMMAND) + " " + arguments + " > \"" + out + "\" 2> \"" +
                                    err + "\"")
                                       .c_str());
    m_out = ReadFileBytes(out);
    m_err = ReadFileBytes(err);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Arguments(const std::string& name, const std::string& rect) const {
    return "--base \"" + s_base + "\" --target \"" + m_target + "\" --name " + name + " --rect " + rect;
  }

  static platform::testing::TempFolder* s_folder;
  static std::string s_base;
  static bool s_built;
  static int s_count;
  std::string m_target;
  std::string m_out;
  std::string m_err;
};

platform::testing::TempFolder* Lzexport::s_folder = nullptr;
std::string Lzexport::s_base;
bool Lzexport::s_built = false;
int Lzexport::s_count = 0;

constexpr char kInside[] = "11.503 50.003 11.512 50.012";

TEST_F(Lzexport, ExportsUnderTheFinalNameOnly) {
  ASSERT_EQ(Run(Arguments("town", kInside)), 0) << m_err;
  EXPECT_EQ(SortedFileNames(m_target), std::vector<std::string>{"town"});
  EXPECT_EQ(SortedFileNames(m_target + "/town"), (std::vector<std::string>{"db", "kwa", "maps"}));
  // One line on stdout: the extract, its levels and objects, the network, the bounds, the compaction, the time.
  EXPECT_EQ(std::count(m_out.begin(), m_out.end(), '\n'), 1) << m_out;
  EXPECT_EQ(m_out.rfind(m_target + "/town: 1 map levels, ", 0), 0u) << m_out;
  EXPECT_NE(m_out.find("network compacted: yes"), std::string::npos) << m_out;
  // Not a terminal: one line per step, ending at 100%.
  EXPECT_NE(m_err.find("step 1 Preparing"), std::string::npos) << m_err;
  EXPECT_NE(m_err.find("100% done"), std::string::npos) << m_err;
  EXPECT_EQ(m_err.find("lzexport: warning"), std::string::npos) << m_err;
  // The staging path appears in no text file of the extract.
  for (const char* file : {"/town/maps/mapa.lvl", "/town/kwa/mapa.rd", "/town/db/DATABASE.TXT"}) {
    EXPECT_EQ(ReadFileBytes(m_target + file).find(".lzexport-"), std::string::npos) << file;
  }
  // A second run to the same name is refused and leaves the first extract alone.
  EXPECT_EQ(Run(Arguments("town", kInside)), 1);
  EXPECT_NE(m_err.find("exists already"), std::string::npos) << m_err;
  EXPECT_EQ(SortedFileNames(m_target), std::vector<std::string>{"town"});
}

TEST_F(Lzexport, SaysWhatTheExtractWentWithout) {
  // Two towns of one name whose districts together outgrow one record of the area tree: the address-index
  // rebuild refuses them, the extract keeps the plain tables, and the user reads why after the run succeeded.
  const std::string base = m_target + "/twins_base";
  basemap::BaseMapResult result;
  std::string error;
  ASSERT_TRUE(basemap::BuildBaseMap(basemap::TownModel(export_test::Grid(6, 1, false, 0.002)), base, result, &error,
                                    basemap::IndexForm::kTables))
      << error;
  export_test::AddTwinTowns(base + "/maps/EAreaI.fsr", "Zwilling", 2040, {11.503f, 50.003f, 11.504f, 50.004f});
  if (HasFatalFailure()) return;
  const std::string rect = "11.501 50.001 11.509 50.009";
  ASSERT_EQ(Run("--base \"" + base + "\" --target \"" + m_target + "\" --name twins --rect " + rect), 0) << m_err;
  const size_t warning = m_err.find("lzexport: warning: Rebuilding the address indexes: Id: ");
  ASSERT_NE(warning, std::string::npos) << m_err;
  EXPECT_GT(warning, m_err.find("100% done")) << m_err;
  EXPECT_NE(m_err.find("without area tree and fuzzy city index\n", warning), std::string::npos) << m_err;
}

TEST_F(Lzexport, RefusesBadInputBeforeCreatingAnything) {
  fs::create_directories(s_folder->Path() + "/twolists/maps");
  fs::create_directories(s_folder->Path() + "/twolists/kwa");
  std::ofstream(s_folder->Path() + "/twolists/maps/a.lvl") << "x";
  std::ofstream(s_folder->Path() + "/twolists/maps/b.lvl") << "x";
  std::ofstream(s_folder->Path() + "/afile") << "x";
  fs::create_directories(s_folder->Path() + "/notamap/maps");
  // A folder the host makes nothing in: a read-only one, or for an administrator, who writes into any, /sys.
  std::string read_only = s_folder->Path() + "/read-only";
  fs::create_directories(read_only);
  fs::permissions(read_only, fs::perms::owner_read | fs::perms::owner_exec);
  if (access(read_only.c_str(), W_OK) == 0) read_only = "/sys";
  const struct {
    std::string arguments;
    int code;
    std::string message;
  } cases[] = {
      {"", 2, "usage"},
      {Arguments("town", "1.0 1.0 1.1 1.1"), 1, "lies outside the base map"},
      {Arguments("town", "11.6 50.0 11.5 50.1"), 2, "west and south first"},
      {Arguments("town", "11.5 50.0 11.5 50.1"), 2, "west and south first"},
      {Arguments("town", "nan 50.0 11.6 50.1"), 2, "four numbers within -180..180"},
      {Arguments("town", "11.5 50.0 181 50.1"), 2, "four numbers within -180..180"},
      {Arguments("town", "11.5 50.0 11.6"), 2, "four numbers"},
      {Arguments("\"\"", kInside), 2, "--name"},
      {Arguments("..", kInside), 2, "--name"},
      {Arguments(".hidden", kInside), 2, "--name"},
      {Arguments("a/b", kInside), 2, "--name"},
      {Arguments("\"a!b\"", kInside), 2, "--name"},
      {Arguments("\"x(1)\"", kInside), 2, "--name"},
      {Arguments("\"a\xE2\x82\xACz\"", kInside), 0, ""},  // the euro sign exists in Windows-1252
      {Arguments("\"a\xD0\x96z\"", kInside), 2, ""},      // Cyrillic does not
      {"--base \"" + s_folder->Path() + "/twolists\" --target \"" + m_target + "\" --name t --rect " + kInside, 1,
       "a.lvl, b.lvl"},
      {"--base \"" + s_base + "\" --target \"" + s_folder->Path() + "/afile\" --name t --rect " + kInside, 1,
       "target folder"},
      {"--base \"" + s_base + "\" --target \"" + s_folder->Path() + "/afile/sub\" --name t --rect " + kInside, 1,
       "target folder"},
      // Each refusal names the folder as given, with the host's reason, and no staging folder.
      {"--base \"" + s_base + "\" --target \"" + s_folder->Path() + "/afile\" --name t --rect " + kInside, 1,
       "lzexport: the target folder " + s_folder->Path() + "/afile does not exist\n"},
      {"--base \"" + s_folder->Path() + "/notamap\" --target \"" + m_target + "\" --name t --rect " + kInside, 1,
       "lzexport: no level list (*.lvl) in " + s_folder->Path() + "/notamap/maps\n"},
      {"--base \"" + s_folder->Path() + "/nothing\" --target \"" + m_target + "\" --name t --rect " + kInside, 1,
       "lzexport: the base map folder " + s_folder->Path() + "/nothing does not exist\n"},
      {"--base \"" + s_base + "\" --target \"" + read_only + "\" --name t --rect " + kInside, 1,
       "lzexport: cannot create the extract in " + read_only + ": Access is denied\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    fs::remove_all(m_target);
    fs::create_directories(m_target);
    EXPECT_EQ(Run(c.arguments), c.code) << m_err;
    EXPECT_NE(m_err.find(c.message), std::string::npos) << m_err;
    if (c.code != 0) {
      EXPECT_TRUE(SortedFileNames(m_target).empty());
      EXPECT_EQ(m_err.find('\\'), std::string::npos) << m_err;
      EXPECT_EQ(m_err.find(".lzexport-"), std::string::npos) << m_err;
    }
  }
}

// A disk that fills up part-way (the file-size limit of the child, its signal ignored so that a write simply
// fails): the run fails naming the stage, and nothing is left under the final name or beside it.
TEST_F(Lzexport, WriteFailureLeavesNothing) {
  for (const int limit_kb : {4, 12, 24}) {
    SCOPED_TRACE(limit_kb);
    fs::remove_all(m_target);
    fs::create_directories(m_target);
    const std::string arguments = Arguments("town", kInside);
    const std::string out = m_target + ".out";
    const std::string err = m_target + ".err";
    const std::string command = "sh -c 'trap \"\" XFSZ; ulimit -f " + std::to_string(limit_kb * 2) + "; exec " +
                                LZEXPORT_COMMAND + " " + arguments + "' > \"" + out + "\" 2> \"" + err + "\"";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    m_err = ReadFileBytes(err);
    EXPECT_EQ(WEXITSTATUS(status), 1) << m_err;
    EXPECT_NE(m_err.find("lzexport: the export failed: "), std::string::npos) << m_err;
    EXPECT_TRUE(SortedFileNames(m_target).empty());
  }
}

using lzexport_test::Route;
using lzexport_test::Streets;

// A route inside the extract runs over the same streets as on the base map, within 1% of its length, through the
// extract's own network read from its archive.
TEST_F(Lzexport, RoutesAsOnTheBaseMap) {
  ASSERT_EQ(Run(Arguments("routes", "11.503 50.003 11.515 50.015")), 0) << m_err;
  const GeoPoint from{11.5061f, 50.0059f};
  const GeoPoint to{11.5119f, 50.0121f};
  const routecli::RouteLeg base = Route(s_base, from, to);
  const routecli::RouteLeg extract = Route(m_target + "/routes", from, to);
  ASSERT_GT(base.result.length, 0);
  for (const routecli::GeoJsonItem& item : base.items) {
    for (const GeoPoint& point : item.shape) {
      ASSERT_TRUE(point.x >= 11.503f && point.x <= 11.515f && point.y >= 50.003f && point.y <= 50.015f)
          << "the base route leaves the rectangle";
    }
  }
  EXPECT_NEAR(extract.result.length, base.result.length, base.result.length * 0.01);
  EXPECT_EQ(Streets(extract), Streets(base));
}

// The clip of a 4 x 4-junction rectangle of a 12 x 12 grid with a one-way street and a banned turn inside: level 0
// of the extract's network holds exactly the junctions that end a street with an end inside, each such street
// once, and the corner-to-corner route has the base's length without breaking either rule.
TEST_F(Lzexport, FourByFourJunctionClip) {
  basemap::TownParameters parameters;
  parameters.columns = 12;
  parameters.rows = 12;
  parameters.spacing = 0.002;
  parameters.origin_x = 11.5;
  parameters.origin_y = 50.0;
  parameters.seed = 5;
  const basemap::TownModel plain(parameters);
  const auto junction = [&](uint32_t column, uint32_t row) {
    return IntPoint{basemap::TownModel::ToMapUnits(parameters.origin_x + column * parameters.spacing),
                    basemap::TownModel::ToMapUnits(parameters.origin_y + row * parameters.spacing)};
  };
  const IntPoint first = junction(4, 4);
  const IntPoint last = junction(7, 7);
  const int32_t margin = basemap::TownModel::ToMapUnits(parameters.spacing / 4) - basemap::TownModel::ToMapUnits(0);
  const IntRect inside{first.x - margin, first.y - margin, last.x + margin, last.y + margin};
  const auto is_inside = [&](const IntPoint& point) {
    return point.x >= inside.x1 && point.x <= inside.x2 && point.y >= inside.y1 && point.y <= inside.y2;
  };
  const auto is_road = [](const basemap::TownObject& object) {
    const uint16_t code = object.object.code;
    return code >= basemap::kFirstNetworkRoadCode && code <= basemap::kLastNetworkRoadCode &&
           object.object.points.size() >= 2;
  };
  const auto degrees = [](const IntPoint& point) {
    return GeoPoint{static_cast<float>(point.x / 100000.0), static_cast<float>(point.y / 100000.0)};
  };
  const auto units = [](const GeoPoint& point) {
    return IntPoint{static_cast<int32_t>(std::lround(point.x * 100000.0)),
                    static_cast<int32_t>(std::lround(point.y * 100000.0))};
  };
  // The model piece running between two points, in either sense; -1 when none.
  const auto piece_between = [&](const IntPoint& a, const IntPoint& b) -> int64_t {
    const std::vector<basemap::TownObject>& objects = plain.Objects();
    for (size_t i = 0; i < objects.size(); ++i) {
      if (!is_road(objects[i])) continue;
      const std::vector<IntPoint>& points = objects[i].object.points;
      if ((points.front() == a && points.back() == b) || (points.front() == b && points.back() == a)) {
        return static_cast<int64_t>(i);
      }
    }
    return -1;
  };
  // The pieces a route passes, in order, each with the sense it was driven in (true: from its first point).
  const auto driven = [&](const routecli::RouteLeg& leg) {
    std::vector<std::pair<int64_t, bool>> pieces;
    for (const routecli::GeoJsonItem& item : leg.items) {
      if (item.shape.size() < 2) continue;
      const IntPoint a = units(item.shape.front());
      const IntPoint b = units(item.shape.back());
      const int64_t piece = piece_between(a, b);
      if (piece >= 0) pieces.emplace_back(piece, plain.Objects()[piece].object.points.front() == a);
    }
    return pieces;
  };
  const auto build = [&](const basemap::TownModel& model, const std::string& name) {
    basemap::BaseMapResult result;
    std::string error;
    const std::string folder = s_folder->Path() + "/" + name;
    EXPECT_TRUE(basemap::BuildBaseMap(model, folder, result, &error)) << error;
    return folder;
  };

  // Ban the first turn the plain route takes inside the rectangle.
  const std::string plain_base = build(plain, "grid12_plain");
  const routecli::RouteLeg plain_route = Route(plain_base, degrees(first), degrees(last));
  const std::vector<std::pair<int64_t, bool>> plain_pieces = driven(plain_route);
  ASSERT_GE(plain_pieces.size(), 2u);
  basemap::TownModel::Content content{plain.Objects(), plain.Areas(), plain.Countries(), plain.Places(), {}};
  const basemap::TownRestriction banned{static_cast<uint32_t>(plain_pieces[0].first), {},
                                        static_cast<uint32_t>(plain_pieces[1].first), false};
  content.restrictions.push_back(banned);
  const basemap::TownModel model(parameters, content);
  const std::string base = build(model, "grid12_banned");

  // A one-way piece lies inside.
  const std::vector<basemap::TownObject>& objects = model.Objects();
  const auto one_way = [](const basemap::TownObject& object) {
    const uint32_t direction = object.object.object_word & 3u;
    return direction == basemap::kOneWayForward || direction == basemap::kOneWayBackward;
  };
  EXPECT_TRUE(std::any_of(objects.begin(), objects.end(), [&](const basemap::TownObject& object) {
    return is_road(object) && one_way(object) && is_inside(object.object.points.front()) &&
           is_inside(object.object.points.back());
  }));

  char rect[128];
  std::snprintf(rect, sizeof rect, "%.5f %.5f %.5f %.5f", inside.x1 / 100000.0, inside.y1 / 100000.0,
                inside.x2 / 100000.0, inside.y2 / 100000.0);
  ASSERT_EQ(Run("--base \"" + base + "\" --target \"" + m_target + "\" --name clip --rect " + rect), 0) << m_err;

  // The junctions and streets of level 0.
  std::set<std::pair<int32_t, int32_t>> expected_junctions;
  size_t expected_streets = 0;
  for (const basemap::TownObject& object : objects) {
    if (!is_road(object)) continue;
    const IntPoint a = object.object.points.front();
    const IntPoint b = object.object.points.back();
    if (!is_inside(a) && !is_inside(b)) continue;
    ++expected_streets;
    expected_junctions.insert({a.x, a.y});
    expected_junctions.insert({b.x, b.y});
  }
  {
    LevelEnginePtr engine = CreateLevelEngine(8192);
    ASSERT_TRUE(engine && engine->Open(m_target + "/clip/maps/mapa.lvl"));
    std::string error;
    NetworkStorePtr store = netinfo::OpenMapSet(m_target + "/clip/kwa/mapa.rd",
                                                six::IntfPtr<RetrievalEngine::IRetrievalEngine>(engine), &error);
    ASSERT_TRUE(store) << error;
    std::set<std::pair<int32_t, int32_t>> junctions;
    std::map<int32_t, int> ends;
    for (ElementPtr node = store->GetElementsInRect(store->GetPartInfo(0), 0); node && node->IsValid();
         node->Next()) {
      const IntPoint at = units(node->GetPosition());
      junctions.insert({at.x, at.y});
      const NetworkRecord record = node->Handle().Record();
      for (uint32_t i = 0; i < node->GetLinkCount(); ++i) ++ends[record.ItemAt(i)];
    }
    EXPECT_EQ(junctions, expected_junctions);
    EXPECT_EQ(ends.size(), expected_streets);
    for (const auto& [street, count] : ends) EXPECT_EQ(count, 2) << "street " << street;
    store = NetworkStorePtr();
    engine->Close();
  }

  // The route from corner to corner.
  const routecli::RouteLeg on_base = Route(base, degrees(first), degrees(last));
  const routecli::RouteLeg on_extract = Route(m_target + "/clip", degrees(first), degrees(last));
  ASSERT_GT(on_base.result.length, 0);
  EXPECT_NE(on_base.result.length, plain_route.result.length);  // the ban counts
  EXPECT_NEAR(on_extract.result.length, on_base.result.length, on_base.result.length * 0.01);
  const std::vector<std::pair<int64_t, bool>> pieces = driven(on_extract);
  ASSERT_FALSE(pieces.empty());
  for (size_t i = 0; i < pieces.size(); ++i) {
    const basemap::TownObject& piece = objects[pieces[i].first];
    EXPECT_TRUE(is_inside(piece.object.points.front()) || is_inside(piece.object.points.back()));
    const uint32_t direction = piece.object.object_word & 3u;
    if (direction == basemap::kOneWayForward || direction == basemap::kOneWayBackward) {
      EXPECT_EQ(pieces[i].second, direction == basemap::kOneWayForward) << "against a one-way street";
    }
    if (i > 0) {
      EXPECT_FALSE(pieces[i - 1].first == banned.from && pieces[i].first == banned.to) << "through the banned turn";
    }
  }
}

// A cancel before the job's first poll or after its last ends with 130 and nothing under the final name or beside
// it.
TEST_F(Lzexport, CancelLeavesNothing) {
  lzexport::Options options;
  std::string error;
  ASSERT_TRUE(lzexport::ParseArguments({"--base", s_base, "--target", m_target, "--name", "town", "--rect", "11.503",
                                        "50.003", "11.512", "50.012"},
                                       options, &error))
      << error;
  std::atomic<bool> cancel{true};
  EXPECT_EQ(lzexport::Run(options, cancel, false), lzexport::kExitCancelled);
  EXPECT_TRUE(SortedFileNames(m_target).empty());
}

}  // namespace

TEST(LzexportConsole, ShowsStepInfoAsItShowsStepsAndCountsMicroSteps) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  lzexport::ConsoleProgress progress(out, false, nullptr);
  progress.SetStepCount(4);
  progress.NextStep("Reading");
  progress.SetStepInfo("Writing the levels");
  progress.SetMicroStepCount(10);
  progress.NextMicroStep("object 1");
  progress.NextMicroStep("");
  EXPECT_EQ(progress.GetMicroStepPosition(), 2);
  EXPECT_EQ(progress.GetStepPosition(), 1);
  std::rewind(out);
  std::string text;
  for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) text += static_cast<char>(c);
  std::fclose(out);
  EXPECT_NE(text.find("step 1 Reading\n"), std::string::npos) << text;
  EXPECT_NE(text.find("step 1 Writing the levels\n"), std::string::npos) << text;
}
