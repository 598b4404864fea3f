// The frame both desktop programs build on: the settings they share under one registry key (the window's place
// and state, the language with its library and help file), a window never made smaller than 800 x 600, the
// splitter filling the client area, the saved normal place taken again on the first restore after a maximised
// start, and the start of the other program of the pair. The export tool's and the viewer's frames derive from it
// and add their own settings and panels.
#pragma once

#include <string>

#include "desktop/shell/switch_splitter_wnd.h"
#include "platform/mfc/afx.h"

// The library and help file of a language number; numbers not in the table give German and become 2.
struct LanguageFiles {
  int language;
  const char* library;
  const char* help_file;
};
LanguageFiles LanguageFilesOf(int language);

// "WinPosSize": "top left bottom right", used only when the four integers (and nothing else) parse, width and
// height are positive and the rectangle reaches the screen; otherwise false and `rect` stays.
bool ParseWindowRect(const char* text, int screen_width, int screen_height, RECT& rect);

// One registry key of the settings under HKCU, closed with the object.
class SettingsKey {
 public:
  // Longer string values count as absent: a cut path would name another folder.
  static constexpr DWORD kStringBuffer = 500;

  // Opens `path`; with `create` a missing key is made. IsOpen tells whether that worked.
  SettingsKey(const char* path, bool create);
  ~SettingsKey();
  SettingsKey(const SettingsKey&) = delete;
  SettingsKey& operator=(const SettingsKey&) = delete;

  bool IsOpen() const { return m_key != nullptr; }
  // A string (REG_SZ or REG_EXPAND_SZ) of at most 498 bytes; otherwise false and `value` stays.
  bool ReadString(const char* name, std::string& value) const;
  bool ReadString(const char* name, CString& value) const;
  // A REG_DWORD of four bytes; otherwise false and `value` stays.
  bool ReadDword(const char* name, DWORD& value) const;
  void WriteString(const char* name, const char* value);
  void WriteDword(const char* name, DWORD value);

 private:
  HKEY m_key = nullptr;
};

// The wait cursor for the life of the object.
class FrameWaitCursor {
 public:
  FrameWaitCursor() { AfxGetApp()->DoWaitCursor(1); }
  ~FrameWaitCursor() { AfxGetApp()->DoWaitCursor(-1); }
  FrameWaitCursor(const FrameWaitCursor&) = delete;
  FrameWaitCursor& operator=(const FrameWaitCursor&) = delete;
};

class CDesktopFrame : public CFrameWnd {
  DECLARE_DYNAMIC(CDesktopFrame)

 public:
  static constexpr char kSettingsKey[] = "Software\\Quorvil\\Dorvane";
  static constexpr int kPanelWidth = 352;
  static constexpr int kMinWidth = 800;
  static constexpr int kMinHeight = 600;
  static constexpr RECT kDefaultWindow = {20, 20, 900, 700};

  CDesktopFrame();
  ~CDesktopFrame() override;

  // The program's settings, written at the close; each frame writes its own values (WritePlacement among them).
  virtual void SaveSettings() {}
  // While busy (a copy, an export or an estimate pumping messages on this thread) a close is ignored: it would
  // destroy the panels under the running loop.
  void SetBusy(bool busy) { m_busy = busy; }
  bool IsBusy() const { return m_busy; }

  // The saved place: maximised, or the normal rectangle. The frame's creation ends with the layer's own size for
  // a new window, so the frame places itself again once its client area exists.
  void PlaceWindow();
  SwitchSplitterWnd& Splitter() { return m_splitter; }

  // The settings read at start: the normal rectangle and whether the window starts maximised.
  RECT m_window = kDefaultWindow;
  bool m_zoomed = false;

 protected:
  BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
  // "WinPosSize" and "Zoomed" of an open key.
  void ReadPlacement(const SettingsKey& key);
  // The window's state at this moment: maximised writes "Zoomed" 1, minimised "Zoomed" 0, and a normal window its
  // rectangle as "WinPosSize" with "Zoomed" 0; the stored normal rectangle stays while the window is not normal.
  void WritePlacement(SettingsKey& key);
  // Starts `program` ("LoxbridgeZed.exe", "dorvane.exe"), which the layer finds in the program folder only, without
  // a shell and with only the standard handles inherited: true with its process id, or false with the error.
  static bool StartProgram(const char* program, DWORD& process_id, DWORD& error);

  afx_msg void OnClose();
  afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnSysCommand(UINT id, LPARAM l_param);
  DECLARE_MESSAGE_MAP()

  SwitchSplitterWnd m_splitter;
  bool m_busy = false;
};
