// The handheld engine over the real extract's base map, its level files mapped whole (one view per file) and read
// page by page: both give the same objects with the same names, postal codes, countries and points, and draw the
// same pixels. A level file cut short of what its header promises is refused with its reason, and a view that
// cannot be mapped is retried once, then read correctly or refused cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "display/drawing_context.h"
#include "display/level_engine.h"
#include "display/map_projection.h"
#include "foundation/mapped_pooled_file.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "platform/user/paint.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kCacheKb = 2048;

fs::path BaseMapList() { return fs::path(NORTH_BAYREUTH_BASE_MAP) / "maps" / "basemap.lvl"; }

LevelEnginePtr OpenEngine(const fs::path& list, bool mapped) {
  LevelEnginePtr engine = CreateLevelEngine(kCacheKb);
  if (!engine) return {};
  engine->GetFilePool()->SetMapsReadOnlyFiles(mapped);
  engine->Open(platform::Utf8ToUtf16(list.string()));
  return engine;
}

// How many levels of the open engine read their object file through one view.
size_t MappedFiles(LevelEngine& engine) {
  const FilePoolPtr pool = engine.GetFilePool();
  size_t mapped = 0;
  for (const LevelRecordPtr& level : engine.Levels()) {
    const PagedFilePtr objects = pool->Find(level->engine->BasePath() + ".dat");
    mapped += objects && objects->IsOneView();
  }
  return mapped;
}

// Everything the engine answers about the objects of the whole extract, one line per object: id, type, name,
// postal code, country and the points bit for bit.
std::string Answers(LevelEngine& engine) {
  std::string text;
  const DegreeRect everything{11.0f, 49.5f, 12.0f, 50.5f};
  for (ResultSetIteratorPtr it = engine.QueryObjects(everything, -1, -1); it && it->IsValid(); it->Next()) {
    const uint32_t id = it->CurrentId();
    text += std::to_string(id);
    if (const MapObjectHandlePtr object = engine.GetObjectByKey(static_cast<int32_t>(id))) {
      text += " " + std::to_string(object->TypeCode()) + " '" + object->Name() + "' '" +
              object->GetPostalCode().text + "' " + std::to_string(object->Country());
    }
    for (uint32_t i = 0; i < it->PointCount(); ++i) {
      float x = 0, y = 0;
      it->PointDegrees(i, x, y);
      text += " " + std::to_string(std::bit_cast<uint32_t>(x)) + "," + std::to_string(std::bit_cast<uint32_t>(y));
    }
    text += "\n";
  }
  return text;
}

// The view of every level at its own scale, centred on the extract, as pixels.
std::vector<COLORREF> Pixels(LevelEngine& engine) {
  constexpr int32_t kWidth = 240;
  constexpr int32_t kHeight = 320;
  std::vector<COLORREF> pixels;
  const DegreeRect bounds = engine.GetBounds();
  const IntPoint centre{DegreesToMapUnits((bounds.x1 + bounds.x2) / 2), DegreesToMapUnits((bounds.y1 + bounds.y2) / 2)};
  std::vector<float> scales;
  for (const LevelRecordPtr& level : engine.Levels()) scales.push_back(level->scale);
  for (const float scale : scales) {
    SphereProjection projection(NormalisedRect(bounds.ToMapUnits()));
    projection.SetScale(scale);
    projection.SetCentre(centre);
    projection.SetSize(kWidth, kHeight);
    HDC screen = GetDC(nullptr);
    OffscreenBitmap picture(screen, kWidth, kHeight);
    ReleaseDC(nullptr, screen);
    const PaintOptionsPtr paint = CreatePaintOptions();
    paint->useOffscreenBitmap = 0;
    {
      DrawContext context(paint, picture.dc, nullptr, RECT{0, 0, kWidth, kHeight}, &projection, true);
      EXPECT_TRUE(engine.Draw(context, scale, nullptr)) << scale;
    }
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) pixels.push_back(GetPixel(picture.dc, x, y));
    }
  }
  return pixels;
}

class MappedLevels : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(BaseMapList())) GTEST_SKIP() << "no base map in " << NORTH_BAYREUTH_BASE_MAP;
  }
};

TEST_F(MappedLevels, MappedAndPagedEnginesAnswerAndDrawAlike) {
  LevelEnginePtr mapped = OpenEngine(BaseMapList(), true);
  LevelEnginePtr paged = OpenEngine(BaseMapList(), false);
  ASSERT_TRUE(mapped && mapped->HasMaps()) << mapped->LastOpenError().Describe();
  ASSERT_TRUE(paged && paged->HasMaps()) << paged->LastOpenError().Describe();
  EXPECT_EQ(MappedFiles(*mapped), mapped->Levels().size());
  EXPECT_EQ(MappedFiles(*paged), 0u);

  const std::string answers = Answers(*paged);
  EXPECT_GT(answers.size(), 100000u);
  EXPECT_EQ(Answers(*mapped), answers);
  const std::vector<COLORREF> pixels = Pixels(*paged);
  ASSERT_FALSE(pixels.empty());
  EXPECT_NE(std::count(pixels.begin(), pixels.end(), pixels.front()), static_cast<ptrdiff_t>(pixels.size()))
      << "a picture of one colour shows nothing";
  EXPECT_TRUE(Pixels(*mapped) == pixels);
  // Mapped files cost the cache an entry each, however much was read.
  EXPECT_LT(mapped->GetFilePool()->Cache().Size(), paged->GetFilePool()->Cache().Size());
}

// A copy of the base map's folder whose file `name` is cut to `keep_bytes` bytes.
class CutMap {
 public:
  CutMap(const std::string& name, uint64_t keep_bytes) : m_cut(fs::path(m_folder.Path()) / name) {
    fs::copy(BaseMapList().parent_path(), m_folder.Path(), fs::copy_options::recursive);
    m_cut_ok = fs::exists(m_cut) && fs::file_size(m_cut) > keep_bytes;
    if (m_cut_ok) fs::resize_file(m_cut, keep_bytes);
  }
  fs::path List() const { return fs::path(m_folder.Path()) / "basemap.lvl"; }
  const fs::path& Cut() const { return m_cut; }
  bool IsCut() const { return m_cut_ok; }

 private:
  platform::testing::TempFolder m_folder{"mapped_levels_cut"};
  fs::path m_cut;
  bool m_cut_ok = false;
};

// A level file shorter than its header promises is refused, mapped or paged, with the same reason; a view is never
// read past its end (the sanitizer would see it).
TEST_F(MappedLevels, LevelFileCutShortOfItsHeaderIsRefused) {
  struct Case {
    const char* name;
    uint64_t keep;  // bytes kept
  };
  const Case cases[] = {{"level0.rid", 2048 * 3},        // whole pages, fewer than the header counts
                        {"level1.rid", 2048 * 3 + 7},    // not whole pages: read paged on either pool
                        {"Cookie2Plz.fsr", 4096 + 550}};  // the header and a page of the table
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " cut to " + std::to_string(c.keep));
    const CutMap map(c.name, c.keep);
    ASSERT_TRUE(map.IsCut());
    for (const bool mapped : {true, false}) {
      SCOPED_TRACE(mapped ? "mapped" : "paged");
      LevelEnginePtr engine = OpenEngine(map.List(), mapped);
      ASSERT_TRUE(engine);
      EXPECT_FALSE(engine->HasMaps());
      const OpenError& error = engine->LastOpenError();
      EXPECT_EQ(error.Code(), OpenErrorCode::kTruncated) << error.Describe();
      EXPECT_EQ(fs::path(error.file).filename(), map.Cut().filename()) << error.Describe();
    }
  }
}

// An object file cut at a block boundary has no header to promise more: its lost objects are absent, mapped as
// paged, and nothing is read past the view's end.
TEST_F(MappedLevels, ObjectFileCutAtABlockReadsAlikeMappedAndPaged) {
  const CutMap map("level0.dat", 8192 * 4);
  ASSERT_TRUE(map.IsCut());
  LevelEnginePtr mapped = OpenEngine(map.List(), true);
  LevelEnginePtr paged = OpenEngine(map.List(), false);
  ASSERT_TRUE(mapped && mapped->HasMaps()) << mapped->LastOpenError().Describe();
  ASSERT_TRUE(paged && paged->HasMaps()) << paged->LastOpenError().Describe();
  EXPECT_EQ(Answers(*mapped), Answers(*paged));
}

// Views that cannot be mapped: every attempt from the n-th on fails, once (a passing shortage) or from then on (a
// lasting one). A passing shortage is retried after "NO_MEMORY_IN_CACHE" and everything reads as without it; a
// lasting one opens nothing or leaves the objects whose pages were not had out, and never crashes.
TEST_F(MappedLevels, ViewsWithoutMemoryAreRetriedOnceThenReadOrRefused) {
  LevelEnginePtr reference = OpenEngine(BaseMapList(), true);
  ASSERT_TRUE(reference && reference->HasMaps());
  const std::string answers = Answers(*reference);
  reference.Reset();

  for (const uint32_t failing : {1u, 2u, 5u, 9u}) {
    for (const uint32_t failures : {1u, 1000000u}) {
      SCOPED_TRACE("attempt " + std::to_string(failing) + ", " + std::to_string(failures) + " in a row");
      platform::ClearDebugLog();
      ScopedViewFaults faults(failing, failures);
      LevelEnginePtr engine = OpenEngine(BaseMapList(), true);
      ASSERT_TRUE(engine);
      const std::string got = engine->HasMaps() ? Answers(*engine) : std::string();
      if (faults.Attempts() < failing) {
        EXPECT_EQ(got, answers) << "no attempt failed";
        continue;
      }
      size_t lines = 0;
      for (const std::string& line : platform::DebugLog()) lines += line.find("NO_MEMORY_IN_CACHE") == 0;
      EXPECT_GE(lines, 1u);
      if (failures == 1) {
        EXPECT_EQ(lines, 1u);
        EXPECT_TRUE(engine->HasMaps()) << engine->LastOpenError().Describe();
        EXPECT_EQ(got, answers);
      } else if (!engine->HasMaps()) {
        EXPECT_TRUE(engine->LastOpenError().IsSet());
      } else {
        EXPECT_NE(got, answers) << "what could not be mapped is left out";
      }
    }
  }
}

}  // namespace
