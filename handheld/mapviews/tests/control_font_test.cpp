// The font holder: the LOGFONT it asks for, a face name cut to its field, and the held font replaced on each
// Create.
#include <gtest/gtest.h>

#include <string>

#include "handheld/mapviews/control_font.h"
#include "platform/gdi/gdi.h"

namespace {

// Reads a font's LOGFONTW back from GDI, so the tests compare what the created font object holds
// and not the arguments handed to ControlFont. One test sends a table of requests through Create
// and looks at the result by way of Handle. The other calls Create twice on one holder and then
// probes the first handle.
LOGFONTW Described(HFONT font) {
  LOGFONTW log{};
  EXPECT_EQ(GetObjectW(font, sizeof log, &log), static_cast<int>(sizeof log));
  return log;
}

TEST(ControlFont, MakesTheFontAskedFor) {
  // lfFaceName has room for 32 characters with the terminator, so 31 of these 40 can be stored.
  const std::u16string long_face(40, u'A');
  const struct {
    const WCHAR* face;
    int32_t height;
    bool bold, italic, antialiased;
    LONG weight;
    BYTE quality;
    std::u16string stored_face;
  } cases[] = {
      {u"Arial", -12, true, false, true, FW_BOLD, ANTIALIASED_QUALITY, u"Arial"},
      {u"Tahoma", 20, false, true, false, 0, 0, u"Tahoma"},
      {long_face.c_str(), -9, false, false, false, 0, 0, std::u16string(31, u'A')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored_face.begin(), c.stored_face.end()));
    ControlFont font;
    ASSERT_NE(font.Create(c.face, c.height, c.bold, c.italic, c.antialiased), nullptr);
    const LOGFONTW log = Described(font.Handle());
    EXPECT_EQ(log.lfHeight, c.height);
    // Without bold the weight asked for is 0, which leaves the choice to GDI, and not FW_NORMAL.
    EXPECT_EQ(log.lfWeight, c.weight);
    EXPECT_EQ(log.lfItalic != 0, c.italic);
    EXPECT_EQ(log.lfQuality, c.quality);
    EXPECT_EQ(std::u16string(log.lfFaceName), c.stored_face);
  }
}

TEST(ControlFont, CreateReplacesTheHeldFont) {
  ControlFont font;
  EXPECT_EQ(font.Handle(), nullptr);
  HFONT first = font.Create(u"Arial", -12, true, false, true);
  ASSERT_NE(first, nullptr);
  HFONT second = font.Create(u"Arial", -20, false, false, false);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(font.Handle(), second);
  LOGFONTW log{};
  EXPECT_EQ(GetObjectW(first, sizeof log, &log), 0) << "the first font was deleted";
}

}  // namespace
