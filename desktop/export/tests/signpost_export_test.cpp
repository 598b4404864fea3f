// Signposts of an extract: carried with both ends translated to the extract's numbers, in the table layout the
// engine reads.
#include <filesystem>

#include <gtest/gtest.h>

#include "BasicComp/RetrievalEngine/Code/map_object_handle.h"
#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "desktop/export/export_job.h"
#include "desktop/export/signpost_table.h"
#include "desktop/export/tests/export_fixture.h"
#include "foundation/byte_order.h"
#include "foundation/progress_consumer.h"
#include "platform/testing/file_bytes.h"

namespace {

using export_test::BaseMap;
using export_test::EngineOf;
using export_test::SharedBaseMap;

using platform::testing::ReadFileByteVector;

TEST(SignpostExport, SignpostsLeadOntoTheSameRoadInTheExtract) {
  const BaseMap* map = SharedBaseMap(12, 1, true);
  ASSERT_TRUE(map != nullptr);
  platform::testing::TempFolder folder("export_signposts");
  const std::string target = folder.Path() + "/extract";
  std::filesystem::create_directories(target);
  ExportJob job(EngineOf(*map), map->folder, target);
  DegreeRect rect{11.503f, 50.003f, 11.515f, 50.015f};
  ASSERT_TRUE(job.RunArea(rect)) << job.FailureText();
  ASSERT_TRUE(std::filesystem::exists(target + "/maps/SignpostInfo.fsx"));

  LevelEnginePtr extract = CreateLevelEngine(4096);
  ASSERT_TRUE(extract && extract->Open(target + "/maps/mapa.lvl"));
  float scale = 0.0f;
  MapRetrievalEngine* level_zero = extract->SelectLevel(0.0f, &scale);
  ASSERT_TRUE(level_zero != nullptr);
  size_t signposted = 0;
  for (auto objects = level_zero->QueryObjects(level_zero->GetBounds(), 0, 0x7FFFFFFF); objects && objects->IsValid();
       objects->Next()) {
    const uint32_t id = objects->Id();
    MapObjectHandlePtr object = level_zero->GetObject(id);
    if (!object) continue;
    std::vector<SignpostEntry> signposts;
    if (!object->Signposts(signposts)) continue;
    for (const SignpostEntry& signpost : signposts) {
      MapObjectHandlePtr onto = level_zero->GetObject(signpost.value);
      ASSERT_TRUE(onto) << "signpost of " << id << " leads onto " << signpost.value;
      EXPECT_EQ(onto->TypeCode(), object->TypeCode());
      EXPECT_EQ(onto->NameText(), object->NameText());
      ++signposted;
    }
  }
  EXPECT_GT(signposted, 0u);
}

// The table's bytes: header words, one page-index entry per data page, a record that just fits leaves two zero
// bytes at its page's end and one byte more moves it on, and a number with the top bit set sorts first.
TEST(SignpostExport, TableLayout) {
  platform::testing::TempFolder folder("export_signpost_table");
  const std::string path = folder.Path() + "/SignpostInfo.fsx";
  // A record takes its 2 length bytes, 14 fixed bytes and its text with a zero; a page keeps 2 end bytes free.
  const size_t fits = 8192 - 2 - (20 + 17) - (7 + 17) - 17;  // the text that makes the third record end there
  for (const size_t extra : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE(extra);
    std::vector<SignpostRecord> records(3);
    records[0].from = 5;
    records[0].text = std::string(20, 'a');
    records[1].from = 0x80000001u;
    records[1].text = "top bit";
    records[2].from = 6;
    records[2].text = std::string(fits + extra, 'b');
    std::string error;
    ASSERT_TRUE(SignpostTable::Write(path, records, &error)) << error;
    const std::vector<uint8_t> bytes = ReadFileByteVector(path);
    ASSERT_GE(bytes.size(), 8192u * 2);
    EXPECT_EQ(LoadU16(bytes.data() + 10), 4);
    EXPECT_EQ(LoadU16(bytes.data() + 150), 3);
    const uint32_t pages = LoadU32(bytes.data() + 12);
    EXPECT_EQ(pages, extra == 0 ? 1u : 2u);
    EXPECT_EQ(bytes.size(), 8192u * (pages + 1) + 4u * pages);
    // The first record of page 1 is the one whose number has the top bit set.
    EXPECT_EQ(LoadU32(bytes.data() + 8192 + 2), 0x80000001u);
    if (extra == 0) {
      EXPECT_EQ(bytes[8192 * 2 - 3], 0);  // the text's terminating zero ...
      EXPECT_EQ(bytes[8192 * 2 - 4], 'b');  // ... right before the two end bytes
    }
  }
  std::vector<SignpostRecord> too_long(1);
  too_long[0].text = std::string(SignpostTable::kMaxText + 1, 'c');
  EXPECT_FALSE(SignpostTable::Write(path, too_long));
}

}  // namespace
