// The program's questions and notices: small modal dialogs on Dialog, each laid out by the section of its name in
// the screen description, with texts from the language bundle by item id. Construct on the stack, run with DoModal
// (or Run, for the dialogs whose answer is a result field), read the answer.
#pragma once

#include <cstdint>
#include <string>

#include "handheld/toolkit/dialog.h"

// Dialogs whose Tab key moves the highlight (WM_GETDLGCODE for Tab: NextHighlight and a full repaint).
class TabDialog : public Dialog {
 public:
  using Dialog::Dialog;

 protected:
  INT_PTR HandleMessage(UINT message, WPARAM w_param, LPARAM l_param) override;
};

// The string of `id` with its first "<@>" replaced by `text`; `limit` characters of the string are loaded. A long
// inserted text is kept whole.
std::u16string ExpandPlaceholder(unsigned id, int limit, const std::u16string& text);
std::u16string ReplacePlaceholder(std::u16string message, const std::u16string& text);

class DestSavedMsgBox : public Dialog {
 public:
  DestSavedMsgBox();
};

class NoDatasetsMsgBox : public Dialog {
 public:
  NoDatasetsMsgBox();
};

class StopNavigDlg : public TabDialog {
 public:
  explicit StopNavigDlg(bool with_next_destination);
  // 535 for Continue and for OK or Cancel by key, else the command's id.
  int32_t Run(HWND owner);
  int32_t Result() const { return m_result; }

 protected:
  BOOL OnCommand(int id, HWND control, int code) override;

 private:
  int32_t m_result = 2;
};

class DestNotFoundMsgBox : public TabDialog {
 public:
  DestNotFoundMsgBox(int32_t message_id, std::u16string text, bool not_routable);
  int32_t Run(HWND owner);
  int32_t Result() const { return m_result; }

 protected:
  BOOL OnCommand(int id, HWND control, int code) override;
  void DrawItemText(HDC dc, int32_t id, const RECT& rect, const std::u16string& text) override;

 private:
  int32_t m_result = 1;
  int32_t m_message_id;
  std::u16string m_text;
  bool m_not_routable;
};

class DestReachedDlg : public TabDialog {
 public:
  DestReachedDlg();
  int32_t Run(HWND owner);
  int32_t Result() const { return m_result; }

 protected:
  BOOL OnCommand(int id, HWND control, int code) override;

 private:
  int32_t m_result = 470;
};

class YesNoDlg : public TabDialog {
 public:
  explicit YesNoDlg(int32_t message_id);

 protected:
  BOOL Center(LPARAM l_param) override;
  BOOL OnCommand(int id, HWND control, int code) override;
};

class VersionDlg : public Dialog {
 public:
  VersionDlg();

 protected:
  void DrawItemText(HDC dc, int32_t id, const RECT& rect, const std::u16string& text) override;
};

class MsgBox : public Dialog {
 public:
  explicit MsgBox(int32_t message_id);
  // The second form: `section`'s layout, "<@>" of the message replaced by `text`.
  MsgBox(int32_t message_id, std::u16string text, std::u16string_view section);

 protected:
  void DrawItemText(HDC dc, int32_t id, const RECT& rect, const std::u16string& text) override;

 private:
  int32_t m_message_id;
  std::u16string m_text;
  bool m_expand = false;
};

class OldMapDlg : public Dialog {
 public:
  OldMapDlg(int32_t big_message_id, int32_t small_message_id);
  ~OldMapDlg() override;

 protected:
  BOOL OnCommand(int id, HWND control, int code) override;
  void DrawItemText(HDC dc, int32_t id, const RECT& rect, const std::u16string& text) override;
  HFONT SelectItemFont(HDC dc, int32_t id) override;

 private:
  int32_t m_big_id;
  int32_t m_small_id;
  HFONT m_small_font;
  HFONT m_big_font;
};

// A text entry: the first form asks to continue the trip log or enter a check (with the flag), the second form
// (a section of its own, for example "PersonalDestDlg") asks for a name.
class ValueDlg1 : public TabDialog {
 public:
  ValueDlg1(bool flag, int32_t message_id, std::u16string text);
  ValueDlg1(int32_t message_id, std::u16string text, std::u16string_view section);
  ~ValueDlg1() override;

  int32_t Result() const { return m_result; }
  const std::u16string& Text() const { return m_text; }

  static constexpr int kEditId = 2000;

 protected:
  BOOL Center(LPARAM l_param) override;
  BOOL OnCommand(int id, HWND control, int code) override;

 private:
  int32_t m_result = 2;
  std::u16string m_text;
  std::u16string m_input_section;
  HFONT m_font = nullptr;
};

class StopLogDlg : public TabDialog {
 public:
  StopLogDlg();
  explicit StopLogDlg(int32_t message_id);
  int32_t Result() const { return m_result; }

 protected:
  BOOL OnCommand(int id, HWND control, int code) override;

 private:
  void AddButtons();
  int32_t m_result = 0;
};

// A number with one decimal stepped with UP and DOWN (a street block's length in km).
class StreetBlockDlg : public Dialog {
 public:
  StreetBlockDlg(int32_t message_id, float value);
  ~StreetBlockDlg() override;
  float Value() const { return m_value; }

  static constexpr int kEditId = 2000;
  static constexpr int kUp = 978;
  static constexpr int kDown = 982;
  // The steps: UP crosses into the next range and steps again there; DOWN applies the first matching range.
  static float StepUp(float value);
  static float StepDown(float value);
  // The edit's text as the dialog keeps it: anything but digits and '.' turns it into the number read so far.
  static std::u16string CleanText(const std::u16string& text);

 protected:
  BOOL Center(LPARAM l_param) override;
  BOOL OnCommand(int id, HWND control, int code) override;

 private:
  float m_value;
  HFONT m_font = nullptr;
};

class NavWithoutGPSDlg : public Dialog {
 public:
  NavWithoutGPSDlg();
  // -1 when closed by WM_CLOSE (the fix arrived), 2 when cancelled, 0 otherwise.
  int32_t Run(HWND owner);
  int32_t Result() const { return m_result; }

 protected:
  BOOL OnCommand(int id, HWND control, int code) override;
  INT_PTR HandleMessage(UINT message, WPARAM w_param, LPARAM l_param) override;

 private:
  int32_t m_result = 0;
};

// Formats a value as the dialogs show numbers: "%.1lf".
std::u16string FormatOneDecimal(double value);
