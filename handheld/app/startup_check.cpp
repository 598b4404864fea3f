#include "handheld/app/startup_check.h"

#include <set>
#include <string>

#include "handheld/frame/data_folders.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/toolkit/bitmap_image.h"
#include "handheld/toolkit/emf_picture.h"
#include "handheld/toolkit/picture_problems.h"
#include "handheld/toolkit/resource_instance.h"
#include "handheld/toolkit/screen_description.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/user/resources.h"
#include "platform/user/user.h"
#include "platform/wince/shell.h"

namespace {

// Settings files are a few kilobytes; reading stops beyond this, and the rest is not looked at.
constexpr size_t kMaxCheckedBytes = size_t{16} << 20;

// The sections the frame and the toolkit's dialogs lay out. A page that reads its own section adds it here.
constexpr const char16_t* kUsedSections[] = {
    u"Screen",           u"ProgressDlg",        u"GpsDlg",           u"GpsSimulationDlg",  u"MsgBox",
    u"TabulantInfo",     u"LogoBox",            u"DestSavedMsgBox",  u"NoDatasetsMsgBox",  u"StopNavigDlg",
    u"DestNotFoundMsgBox", u"IDestNotFoundMsgBox", u"DestReachedDlg", u"YesNoDlg",         u"VersionDlg",
    u"OldMapDlg",        u"ValueDlg1",          u"PersonalDestDlg",  u"StopLogDlg",        u"StreetBlockDlg",
    u"NavWithoutGPSDlg"};

// The main menu's rectangles; RealQuit is the one the user needs to leave.
constexpr const char16_t* kMenuRects[] = {u"RealNavig",  u"RealMap", u"RealMovingMap", u"RealDataset",
                                          u"RealPref",   u"RealHelp", u"RealQuit",     u"RealGPS",
                                          u"RealLOGO",   u"RealBackground", u"RealTitle"};
// [Screen]'s picture names beside the sections' Bitmap keys.
constexpr const char16_t* kScreenPictures[] = {u"Splash", u"RealBackgroundBmp"};
// The menu buttons' pictures are the button's id (normal), id + 1 (pressed) and id + 3 (disabled).
constexpr int kMenuButtonIds[] = {585, 420, 430, 1102, 440, 450, 460};
constexpr int kMenuPictureOffsets[] = {0, 1, 3};
constexpr int kIndicatorPicture = 1140;
// The logo is a picture button: its pressed picture is the next id.
constexpr int kLogoPictures[] = {1184, 1185};

// The strings the frame and the toolkit's dialogs load.
struct IdRange {
  int first;
  int last;
};
constexpr IdRange kUsedStrings[] = {
    {1, 1},       {320, 320},   {420, 420},   {430, 430},   {440, 440},   {450, 450},   {460, 460},
    {470, 470},   {529, 529},   {531, 532},   {534, 535},   {537, 539},   {558, 559},   {568, 572},
    {585, 585},   {594, 594},   {596, 602},   {991, 992},   {1067, 1069}, {1101, 1102}, {1124, 1125},
    {1138, 1138}, {1150, 1150}, {1180, 1185}, {1188, 1188}, {1209, 1213}, {1241, 1241}, {1244, 1244},
    {1249, 1252}};

std::u16string Number(long long value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

// The file's bytes, at most kMaxCheckedBytes; false when it cannot be opened.
bool ReadDeviceFile(const std::u16string& path, std::string& bytes) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bytes.clear();
  char buffer[4096];
  bool read = true;
  while (bytes.size() < kMaxCheckedBytes) {
    DWORD got = 0;
    if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
      read = false;
      break;
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  CloseHandle(handle);
  return read;
}

class Checker {
 public:
  StartupFindings Run() {
    const std::u16string screen = ScreenDescriptionFile();
    CheckIniFile(SettingsIniPath());
    CheckIniFile(NavServerIniPath());
    CheckIniFile(SpgpsIniPath());
    if (!IniCacheLookup(screen, u"Screen", u"Size")) {
      Add(screen + u": missing or unreadable");
      m_findings.fatal = true;
    } else {
      CheckIniFile(screen);
      CheckScreenDescription(screen);
    }
    CheckBundle();
    return std::move(m_findings);
  }

 private:
  void Add(const std::u16string& problem) { m_findings.problems.push_back(problem); }

  void CheckIniFile(const std::u16string& path) {
    std::string bytes;
    if (!ReadDeviceFile(path, bytes)) {
      if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) Add(path + u": unreadable");
      return;
    }
    const std::u16string damage = IniFileDamage(bytes);
    if (!damage.empty()) Add(path + u": " + damage);
  }

  void CheckScreenDescription(const std::u16string& file) {
    std::set<std::u16string> pictures;
    for (const char16_t* section : kUsedSections) {
      const SIZE size = ReadScreenRect(section, file);
      if (size.cx <= 0 || size.cy <= 0) {
        Add(u"[" + std::u16string(section) + u"] Size missing or zero");
        if (std::u16string_view(section) == u"Screen") m_findings.fatal = true;
      }
      CheckPictureName(section, u"Bitmap", file, pictures);
    }
    for (const char16_t* key : kMenuRects) {
      const RECT rect = ReadControlRectPlain(u"Screen", key, file);
      if (rect.right <= rect.left || rect.bottom <= rect.top) {
        Add(u"[Screen] " + std::u16string(key) + u" missing or empty");
        if (std::u16string_view(key) == u"RealQuit") m_findings.fatal = true;
      }
    }
    for (const char16_t* key : kScreenPictures) CheckPictureName(u"Screen", key, file, pictures);
  }

  // The picture a key names, once per name; a key without a value is no damage (nothing is drawn there).
  void CheckPictureName(const char16_t* section, const char16_t* key, const std::u16string& file,
                        std::set<std::u16string>& seen) {
    std::u16string name;
    IniReadString(name, section, key, file, u"");
    if (name.empty() || !seen.insert(name).second) return;
    const std::u16string path = ImageFolder() + name;
    bool good = false;
    if (IsBitmapName(name)) {
      if (HBITMAP bitmap = SHLoadDIBitmap(path.c_str())) {
        DeleteObject(bitmap);
        good = true;
      }
    } else {
      EmfPicture metafile;
      good = metafile.Load(path.c_str());
    }
    if (!good) AddPicture(path);
  }

  void CheckBundle() {
    HINSTANCE bundle = ResourceInstance();
    auto check_bitmap = [&](int id) {
      HBITMAP bitmap = LoadBitmapW(bundle, MAKEINTRESOURCEW(static_cast<WORD>(id)));
      if (bitmap) {
        DeleteObject(bitmap);
      } else {
        AddPicture(u"bitmap resource " + Number(id));
      }
    };
    for (int id : kMenuButtonIds) {
      for (int offset : kMenuPictureOffsets) check_bitmap(id + offset);
    }
    check_bitmap(kIndicatorPicture);
    for (int id : kLogoPictures) check_bitmap(id);
    for (const IdRange& range : kUsedStrings) {
      for (int id = range.first; id <= range.last; ++id) {
        const WCHAR* text = nullptr;
        if (LoadStringW(bundle, static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&text), 0) <= 0) {
          Add(u"string " + Number(id));
        }
      }
    }
  }

  // Named as a paint would name it, and queued as reported so that the paint opens no second box.
  void AddPicture(const std::u16string& description) {
    Add(description);
    ReportPictureProblem(description);
  }

  StartupFindings m_findings;
};

}  // namespace

std::u16string IniFileDamage(std::string_view bytes) {
  const bool utf16 = bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                                           (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
  if (!utf16) return bytes.find('\0') == std::string_view::npos ? std::u16string() : u"NUL bytes";
  if (bytes.size() % 2 != 0) return u"odd byte count";
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    if (bytes[i] == '\0' && bytes[i + 1] == '\0') return u"NUL characters";
  }
  return std::u16string();
}

std::u16string DamageText(const std::vector<std::u16string>& problems) {
  std::u16string text = u"Damaged program data:";
  for (size_t i = 0; i < problems.size() && i < kMaxDamageLines; ++i) text += u"\n" + problems[i];
  if (problems.size() > kMaxDamageLines) text += u"\nand " + Number(static_cast<long long>(problems.size() - kMaxDamageLines)) + u" more";
  return text;
}

StartupFindings CheckProgramData() { return Checker().Run(); }

bool RunStartupCheck() {
  const StartupFindings findings = CheckProgramData();
  // The queue holds exactly what the box names: later paints report nothing new for these pictures.
  TakePictureProblems();
  if (findings.problems.empty()) return true;
  const std::u16string text = DamageText(findings.problems);
  OutputDebugStringW((text + u"\n").c_str());
  MessageBoxW(nullptr, text.c_str(), u"Error", MB_ICONHAND | MB_OK);
  return !findings.fatal;
}
