// String messages sent to the (Unicode) list box, combo box and edit controls through the 8-bit functions: the
// text is converted both ways, and lists without strings pass lParam through untouched.
#include <cstring>
#include <string>

#include "controls_fixture.h"

namespace controlstest {
namespace {

// The tests create a control under the fixture's parent window and send it string messages with
// SendMessageA or PostMessageA, reading results back through the 8-bit and the wide functions. Two
// parallel tables hold the same three words in both encodings, so entry i of one must stay the
// translation of entry i of the other. The 8-bit expectations are fixed Latin-1 bytes, so the
// tests need a code page that maps those bytes as Latin-1 does.
class AnsiMessagesTest : public ControlsTest {};

// Latin-1 texts in the 8-bit code page and as UTF-16.
const char* const kNarrow[] = {"M\xFC" "ller", "Stra\xDF" "e", "Caf\xE9"};
const char16_t* const kWide[] = {u"M\u00FCller", u"Stra\u00DFe", u"Caf\u00E9"};

LPARAM Param(const void* text) { return reinterpret_cast<LPARAM>(text); }

// One row per control class: list box and combo box number the same operations differently, so the
// loop sends whichever message its row names.
struct StringMessages {
  const char16_t* class_name;
  DWORD style;
  UINT add, get_text, get_text_len, find_exact, select, get_cur_sel;
};

TEST_F(AnsiMessagesTest, ListAndComboTextAddedNarrowReadsBackNarrowAndWide) {
  const StringMessages kCases[] = {
      {u"ListBox", LBS_NOTIFY, LB_ADDSTRING, LB_GETTEXT, LB_GETTEXTLEN, LB_FINDSTRINGEXACT, LB_SELECTSTRING,
       LB_GETCURSEL},
      {u"ComboBox", CBS_DROPDOWNLIST, CB_ADDSTRING, CB_GETLBTEXT, CB_GETLBTEXTLEN, CB_FINDSTRINGEXACT,
       CB_SELECTSTRING, CB_GETCURSEL},
  };
  int id = 60;
  for (const StringMessages& c : kCases) {
    SCOPED_TRACE(std::string(c.class_name, c.class_name + std::char_traits<char16_t>::length(c.class_name)));
    HWND hwnd = Child(c.class_name, c.style, id++, 10, 10, 120, 100);
    for (const char* text : kNarrow) EXPECT_GE(SendMessageA(hwnd, c.add, 0, Param(text)), 0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(SendMessageA(hwnd, c.get_text_len, i, 0), static_cast<LRESULT>(strlen(kNarrow[i])));
      char narrow[32];
      // The filler shows that the call writes the terminator itself; without one the comparison
      // would run on into the x's.
      memset(narrow, 'x', sizeof(narrow));
      EXPECT_EQ(SendMessageA(hwnd, c.get_text, i, Param(narrow)), static_cast<LRESULT>(strlen(kNarrow[i])));
      EXPECT_STREQ(narrow, kNarrow[i]);
      WCHAR wide[32] = {};
      EXPECT_EQ(SendMessageW(hwnd, c.get_text, i, Param(wide)),
                static_cast<LRESULT>(std::char_traits<char16_t>::length(kWide[i])));
      EXPECT_EQ(std::u16string(wide), kWide[i]);
      EXPECT_EQ(SendMessageA(hwnd, c.find_exact, static_cast<WPARAM>(-1), Param(kNarrow[i])), i);
    }
    // "Stra" is only the beginning of entry 1, which is enough for the select message; wParam -1
    // starts the search at the first entry.
    EXPECT_EQ(SendMessageA(hwnd, c.select, static_cast<WPARAM>(-1), Param("Stra")), 1);
    EXPECT_EQ(SendMessageW(hwnd, c.get_cur_sel, 0, 0), 1);
    // Wide text in reads back narrow too.
    EXPECT_EQ(SendMessageW(hwnd, c.add, 0, Param(u"Gr\u00FCn")), 3);
    char narrow[32] = {};
    SendMessageA(hwnd, c.get_text, 3, Param(narrow));
    EXPECT_STREQ(narrow, "Gr\xFCn");
    // An out-of-range index keeps its error and leaves the buffer alone.
    EXPECT_LT(SendMessageA(hwnd, c.get_text, 9, Param(narrow)), 0);
    EXPECT_STREQ(narrow, "Gr\xFCn");
  }
}

TEST_F(AnsiMessagesTest, PostedNarrowStringIsCopiedAndConverted) {
  HWND list = Child(u"ListBox", 0, 61, 10, 10, 120, 100);
  char text[16];
  strcpy(text, "Caf\xE9");
  ASSERT_TRUE(PostMessageA(list, LB_ADDSTRING, 0, Param(text)));
  // The message is still queued here, so reading back the old text shows that posting took a copy.
  strcpy(text, "gone");
  Pump();
  WCHAR wide[16] = {};
  SendMessageW(list, LB_GETTEXT, 0, Param(wide));
  EXPECT_EQ(std::u16string(wide), u"Caf\u00E9");
}

TEST_F(AnsiMessagesTest, OwnerDrawnListWithoutStringsKeepsThePointerAsItemData) {
  // The hook must be in place before the list exists, because a fixed-height owner-drawn list asks
  // for its item height while it is created.
  SetParentHook([](HWND, UINT message, WPARAM, LPARAM l_param, LRESULT& result) {
    if (message != WM_MEASUREITEM) return false;
    reinterpret_cast<MEASUREITEMSTRUCT*>(l_param)->itemHeight = 20;
    result = TRUE;
    return true;
  });
  static const char kData[] = "item";
  HWND list = Child(u"ListBox", LBS_OWNERDRAWFIXED, 62, 10, 10, 120, 100);
  ASSERT_EQ(SendMessageA(list, LB_ADDSTRING, 0, Param(kData)), 0);
  EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 0, 0), Param(kData));
  LPARAM data = 0;
  // Without LBS_HASSTRINGS the list writes the item's value, not characters, into the buffer, so
  // the buffer is one LPARAM.
  SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(&data));
  EXPECT_EQ(data, Param(kData));
}

TEST_F(AnsiMessagesTest, EditReplaceSelAndGetLineNarrow) {
  HWND edit = Child(u"Edit", ES_MULTILINE, 63, 10, 10, 200, 60);
  SendMessageA(edit, EM_REPLACESEL, FALSE, Param("Z\xFC" "rich\r\nK\xF6ln"));
  EXPECT_EQ(Text(edit), u"Z\u00FCrich\r\nK\u00F6ln");
  char line[16];
  memset(line, 0, sizeof(line));
  // EM_GETLINE reads the buffer's capacity from its first WORD. With 3, "K\xF6ln" is cut to three
  // characters and no terminator is added, hence the explicit length below.
  WORD size = 3;
  memcpy(line, &size, sizeof(size));
  EXPECT_EQ(SendMessageA(edit, EM_GETLINE, 1, Param(line)), 3);
  EXPECT_EQ(std::string(line, 3), "K\xF6l");
  memset(line, 0, sizeof(line));
  size = sizeof(line);
  memcpy(line, &size, sizeof(size));
  EXPECT_EQ(SendMessageA(edit, EM_GETLINE, 0, Param(line)), 6);
  EXPECT_EQ(std::string(line, 6), "Z\xFCrich");
}

}  // namespace
}  // namespace controlstest
