// The desktop resources: the GIF writer against the layer's decoder (LZW tables filling up, transparency, too many
// colours), the catalog refusing one id with two texts, and the bundles it writes.
#include <gtest/gtest.h>

#include <random>

#include "desktop/resources/gif_writer.h"
#include "desktop/resources/kit_resources.h"
#include "desktop/resources/resource_catalog.h"
#include "desktop/resources/shell_resources.h"
#include "desktop/resources/viewer_resources.h"
#include "platform/gdi/pictures.h"
#include "platform/kernel/resource_bundle.h"
#include "platform/user/input.h"
#include "platform/user/resources.h"

namespace {

using desktop_resources::EncodeGif;
using desktop_resources::Language;
using desktop_resources::ResourceCatalog;

TEST(GifWriter, RoundTripsThroughTheDecoderAtEverySize) {
  std::mt19937 random(7);
  struct Case {
    int width, height, colours;
  };
  // One pixel; two colours (the smallest code size); a picture whose codes fill the 4096-entry table many times.
  for (const Case c : {Case{1, 1, 1}, Case{5, 3, 2}, Case{17, 9, 5}, Case{300, 200, 256}, Case{64, 64, 200}}) {
    std::vector<uint32_t> pixels(static_cast<size_t>(c.width) * static_cast<size_t>(c.height));
    for (uint32_t& p : pixels) p = (random() % static_cast<uint32_t>(c.colours)) * 0x010101u;
    const std::vector<uint8_t> gif = EncodeGif(c.width, c.height, pixels);
    ASSERT_FALSE(gif.empty()) << c.width;
    platform::Picture picture;
    std::string error;
    ASSERT_TRUE(platform::DecodeGif(gif.data(), gif.size(), picture, error)) << c.width << ": " << error;
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.pixels, pixels) << c.width << "x" << c.height;
  }
}

TEST(GifWriter, MarksTheTransparentColourAndRefusesWhatAGifCannotHold) {
  const std::vector<uint32_t> pixels = {0xFF00FF, 0x112233, 0x112233, 0xFF00FF};
  const std::vector<uint8_t> gif = EncodeGif(2, 2, pixels, 0xFF00FF);
  platform::Picture picture;
  std::string error;
  ASSERT_TRUE(platform::DecodeGif(gif.data(), gif.size(), picture, error)) << error;
  EXPECT_EQ(picture.transparent_mask, (std::vector<uint8_t>{1, 0, 0, 1}));
  EXPECT_EQ(picture.pixels[1], 0x112233u);

  std::vector<uint32_t> many(257);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint32_t>(i);
  EXPECT_TRUE(EncodeGif(257, 1, many).empty());
  EXPECT_TRUE(EncodeGif(0, 1, {}).empty());
  EXPECT_TRUE(EncodeGif(2, 2, {1, 2, 3}).empty());
}

TEST(ResourceCatalog, OneIdWithTwoTextsIsAnError) {
  ResourceCatalog catalog;
  EXPECT_TRUE(catalog.AddText(100, "Abbrechen", "Cancel"));
  EXPECT_TRUE(catalog.AddText(100, "Abbrechen", "Cancel"));  // the same again
  EXPECT_FALSE(catalog.AddText(100, "Abbruch", "Cancel"));
  EXPECT_FALSE(catalog.AddText(100, "Abbrechen", "Stop"));
  EXPECT_TRUE(catalog.AddResource(RT_BITMAP, 7, {1, 2, 3}));
  EXPECT_FALSE(catalog.AddResource(RT_BITMAP, 7, {1, 2, 4}));
  EXPECT_EQ(catalog.Errors().size(), 3u);
  EXPECT_EQ(catalog.Text(Language::kGerman, 100), u"Abbrechen");
}

TEST(ResourceCatalog, KitBundlesHoldItsTextsAndPictures) {
  ResourceCatalog catalog;
  for (const auto& [name, contribute] : desktop_resources::Contributors()) contribute(catalog);
  ASSERT_TRUE(catalog.Errors().empty()) << catalog.Errors().front();
  EXPECT_EQ(catalog.Text(Language::kGerman, desktop_resources::kIdsStepUp), u"Wert erh\u00F6hen");
  EXPECT_EQ(catalog.Text(Language::kEnglish, desktop_resources::kIdsStepUp), u"Increase");
  for (Language language : {Language::kGerman, Language::kEnglish}) {
    const std::optional<std::vector<uint8_t>> bytes = platform::EncodeResourceBundle(catalog.Bundle(language));
    ASSERT_TRUE(bytes);
    std::string error;
    const auto decoded = platform::DecodeResourceBundle(bytes->data(), bytes->size(), error);
    ASSERT_TRUE(decoded) << error;
    bool has_panel = false;
    for (const platform::BundleResource& resource : *decoded) {
      if (resource.name.name == desktop_resources::kPanelPictureName) {
        platform::Picture picture;
        ASSERT_TRUE(platform::DecodeGif(resource.bytes.data(), resource.bytes.size(), picture, error)) << error;
        EXPECT_EQ(picture.width, desktop_resources::kPanelTileSize);
        has_panel = true;
      }
    }
    EXPECT_TRUE(has_panel);
  }
}

TEST(KitPictures, DrawnInTheColoursOfTheLook) {
  const std::vector<uint32_t> tile = desktop_resources::DrawPanelTile();
  size_t panel = 0;
  for (uint32_t p : tile) {
    EXPECT_TRUE(p == 0x5C7EABu || p == 0x4B6992u) << std::hex << p;
    panel += p == 0x5C7EABu;
  }
  EXPECT_GT(panel, tile.size() / 2);  // mostly the panel colour
  const std::vector<uint32_t> up = desktop_resources::DrawArrow(true);
  const int n = desktop_resources::kArrowSize;
  EXPECT_EQ(up[0], 0xFF00FFu);                                   // transparent corner
  EXPECT_EQ(up[static_cast<size_t>(5 * n + 4)], 0xDDECDFu);      // inside the triangle
  EXPECT_EQ(desktop_resources::DrawArrow(false)[static_cast<size_t>(3 * n + 4)], 0xDDECDFu);
}

// The viewer adds its own resources to the shared ones (not the export tool's program resources): an id both carry
// keeps one text in both languages, and every text of the viewer's panel is there in both.
TEST(ViewerResources, AddToTheSharedCatalogWithoutAConflict) {
  desktop_resources::ResourceCatalog catalog;
  desktop_resources::AddViewerProgramCatalog(catalog);
  EXPECT_TRUE(catalog.Errors().empty()) << catalog.Errors().front();
  const WORD kPanelTexts[] = {61269, 61270, 61271, 61272, 61273, 61320, 61274, 61304, 61275, 61276, 61277,
                              61287, 61303, 61363, 61310, 61306, 61321, 61322, 61323, 61332, 61345, 61346,
                              61349, 61256, 61264, 61265, 61267, 61355, 61356, 61357, 61358, 61362};
  // The bundles the generator writes, which the viewer loads as its language library, hold them too.
  desktop_resources::ResourceCatalog bundles;
  for (const auto& [name, contribute] : desktop_resources::Contributors()) contribute(bundles);
  for (WORD id : kPanelTexts) {
    for (const ResourceCatalog* source : {&catalog, &bundles}) {
      EXPECT_FALSE(source->Text(desktop_resources::Language::kGerman, id).empty()) << id;
      EXPECT_FALSE(source->Text(desktop_resources::Language::kEnglish, id).empty()) << id;
    }
  }
  EXPECT_EQ(catalog.Text(desktop_resources::Language::kGerman, desktop_resources::kIdrViewerFrame), u"Loxbridge");
}

// What the viewer's frame loads from its program resources: F1 as its one accelerator giving the help command, the
// frame's and the application's icons, and the panel's template with both lists and every button.
TEST(ViewerResources, TheFrameFindsItsAcceleratorIconsAndPanel) {
  namespace dr = desktop_resources;
  dr::ResourceCatalog catalog;
  dr::AddViewerProgramCatalog(catalog);
  dr::RegisterAsProgramResources(catalog, Language::kGerman);
  HACCEL table = ::LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(dr::kIdrViewerFrame));
  ASSERT_NE(table, nullptr);
  ACCEL entries[4] = {};
  ASSERT_EQ(::CopyAcceleratorTableA(table, entries, 4), 1);
  EXPECT_EQ(entries[0].key, VK_F1);
  EXPECT_EQ(entries[0].cmd, 0xE146);  // ID_HELP
  EXPECT_TRUE(entries[0].fVirt & FVIRTKEY);
  for (WORD icon : {dr::kIdrViewerFrame, dr::kIdiViewer}) {
    EXPECT_NE(::LoadIconA(nullptr, MAKEINTRESOURCEA(icon)), nullptr) << icon;
    EXPECT_NE(::FindResourceA(nullptr, MAKEINTRESOURCEA(icon), RT_GROUP_ICON), nullptr) << icon;
  }
  EXPECT_NE(::FindResourceA(nullptr, MAKEINTRESOURCEA(dr::kIdrViewerFrame), RT_MENU), nullptr);

  HRSRC found = ::FindResourceA(nullptr, MAKEINTRESOURCEA(dr::kIddViewerPanel), RT_DIALOG);
  ASSERT_NE(found, nullptr);
  const auto* bytes = static_cast<const uint8_t*>(::LockResource(::LoadResource(nullptr, found)));
  const std::vector<uint8_t> panel(bytes, bytes + ::SizeofResource(nullptr, found));
  // Every control id of the panel appears in its template as a little-endian WORD.
  for (int id : {dr::kIdcCustomMaps, dr::kIdcStandardMaps, dr::kIdcViewerMainMenu, dr::kIdcCopyToDevice,
                 dr::kIdcViewerHelp, dr::kIdcDeleteMap, dr::kIdcRenameMap, dr::kIdcCopyToFolder}) {
    bool seen = false;
    for (size_t i = 0; i + 1 < panel.size() && !seen; i += 2) {
      seen = panel[i] == (id & 0xFF) && panel[i + 1] == (id >> 8);
    }
    EXPECT_TRUE(seen) << id;
  }
}

// The menu template as a menu loader reads it: popups with their texts, items with ids, the last of each level
// marked as its end.
TEST(ViewerResources, MenuTemplateLayout) {
  const std::vector<uint8_t> bytes =
      desktop_resources::EncodeMenuResource({{u"&A", {{7, u"x"}}}, {u"B", {{8, u"y"}, {9, u"z"}}}});
  const std::vector<uint8_t> expected = {
      0, 0, 0, 0,                                            // version, header size
      0x10, 0, '&', 0, 'A', 0, 0, 0,                         // popup "&A"
      0x80, 0, 7, 0, 'x', 0, 0, 0,                           // its last item, id 7
      0x90, 0, 'B', 0, 0, 0,                                 // the last popup "B"
      0, 0, 8, 0, 'y', 0, 0, 0, 0x80, 0, 9, 0, 'z', 0, 0, 0  // its items 8 and 9 (last)
  };
  EXPECT_EQ(bytes, expected);
}

}  // namespace
