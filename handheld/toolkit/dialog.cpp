/*
 * Runs modal dialogs whose size, background and item positions come from the screen description
 * file rather than from a dialog resource. Items are added before DoModal, which passes an empty
 * template and the object's address to the system. DialogProc ties the window to the object from
 * WM_INITDIALOG to WM_DESTROY and hands messages on to it. Buttons and texts are no child windows:
 * they are painted while the background is erased and hit by rectangle, and a completed tap posts
 * WM_COMMAND, which closes the dialog for the standard ids. CreateEdit adds a real child window,
 * owned by the dialog.
 */
#include "handheld/toolkit/dialog.h"

#include <cstring>

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/frame/shell_wrappers.h"
#include "handheld/toolkit/resource_instance.h"
#include "handheld/toolkit/screen_description.h"
#include "platform/controls/controls.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/kernel/debug.h"
#include "platform/user/user.h"

namespace {

// The dialogs whose windows exist, by window. Entered at WM_INITDIALOG, removed at WM_DESTROY; a function-local
// static, so it outlives every dialog of the program.
std::map<HWND, Dialog*>& DialogMap() {
  static std::map<HWND, Dialog*> map;
  return map;
}

constexpr size_t kTemplateSize = 1024;
constexpr DWORD kDialogStyle = 0x82000200;  // WS_POPUP | WS_CLIPCHILDREN | DS_SETFOREGROUND

// The right and bottom edges lie outside, so two adjoining buttons never both claim a point.
bool Contains(const RECT& rect, POINT point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

}  // namespace

Dialog::Dialog(std::u16string_view section) : m_name(section), m_file(ScreenDescriptionFile()) {
  // The file gives pixels but a dialog template takes dialog units, hence the conversion.
  m_size = SizeToDialogUnits(ReadScreenRect(m_name, m_file));
  std::u16string bitmap;
  IniReadString(bitmap, m_name, u"Bitmap", m_file, u"");
  m_background = MakeNamedImage(ImageFolder(), bitmap);
}

Dialog::~Dialog() = default;

void Dialog::AddStatic(std::u16string_view key, int32_t text_id) {
  // The null image marks the item as plain text: PaintItems draws only its text and HitTest passes
  // over it.
  AddItem(text_id, ReadControlRectPlain(m_name, key, m_file), nullptr);
}

// The command id serves as item key, picture number, text number and WM_COMMAND id at once.
void Dialog::AddButton(std::u16string_view key, int32_t command_id) {
  ControlKind kind = ControlKind::kNone;
  const RECT rect = ReadControlRect(m_name, key, m_file, &kind);
  AddItem(command_id, rect,
          MakeButtonImage(ResourceInstance(), static_cast<WORD>(command_id), static_cast<int>(kind)));
}

void Dialog::AddItem(int32_t id, const RECT& rect, std::unique_ptr<Image> image) {
  // The first item with an id wins; a later one with the same id is dropped along with its image.
  if (m_items.count(id)) return;
  Item item;
  item.rect = rect;
  // 1 and 2 are IDOK and IDCANCEL, which are no string numbers here: the first has a fixed text
  // and the second uses string 320. Any other id is itself the number of its string.
  if (id == 1) {
    item.text = u"O.K.";
  } else {
    item.text = LoadResourceString(id == 2 ? 320u : static_cast<unsigned>(id), 384);
  }
  item.image = std::move(image);
  m_items.emplace(id, std::move(item));
}

Dialog::Item* Dialog::FindItem(int32_t id) {
  auto it = m_items.find(id);
  return it == m_items.end() ? nullptr : &it->second;
}

// The zeroes after the header matter: the system reads them as no menu, the default dialog class
// and an empty title. The item count is zero too, so no child controls are created.
std::vector<uint8_t> Dialog::MakeTemplate() const {
  std::vector<uint8_t> block(kTemplateSize, 0);
  DLGTEMPLATE t{};
  t.style = kDialogStyle;
  t.cx = static_cast<short>(m_size.cx);
  t.cy = static_cast<short>(m_size.cy);
  std::memcpy(block.data(), &t, sizeof t);
  return block;
}

INT_PTR Dialog::DoModal(HWND owner) {
  // One debug line per modal dialog with its items' ids (a message dialog's text id among them): scripts and the
  // program's tests see which dialog opened without reading pixels.
  std::u16string line = u"dialog: " + m_name + u" items";
  for (const auto& [id, item] : m_items) {
    const std::string number = std::to_string(id);
    line += u" " + std::u16string(number.begin(), number.end());
  }
  OutputDebugStringW((line + u"\n").c_str());
  // The block must live until the dialog closes, which it does because the call below returns only
  // then, with the value given to EndDialog.
  const std::vector<uint8_t> block = MakeTemplate();
  return DialogBoxIndirectParamW(ResourceInstance(), reinterpret_cast<LPCDLGTEMPLATE>(block.data()), owner,
                                 &Dialog::DialogProc, reinterpret_cast<LPARAM>(this));
}

// Centres on the parent, or on the screen when there is none, then pushes the window back inside.
// A 200 by 100 dialog over an area of 240 by 320 lands at (20, 110). One 300 wide would start at
// -30 and is set to 0: the left and top edges are tested first, so they stay visible when the
// dialog is too large.
void Dialog::CenterWindow(HWND window) {
  RECT area{0, 0, 0, 0};
  HWND parent = GetParent(window);
  if (parent) {
    GetWindowRect(parent, &area);
  } else {
    HDC screen = GetDC(nullptr);
    area.right = GetDeviceCaps(screen, HORZRES);
    area.bottom = GetDeviceCaps(screen, VERTRES);
    ReleaseDC(nullptr, screen);
  }
  RECT own{0, 0, 0, 0};
  GetWindowRect(window, &own);
  const int width = own.right - own.left;
  const int height = own.bottom - own.top;
  int x = (area.left + area.right) / 2 - width / 2;
  int y = (area.top + area.bottom) / 2 - height / 2;
  if (x < area.left) {
    x = area.left;
  } else if (x + width > area.right) {
    x = area.right - width;
  }
  if (y < area.top) {
    y = area.top;
  } else if (y + height > area.bottom) {
    y = area.bottom - height;
  }
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE Dialog::SizeToDialogUnits(SIZE pixels) {
  const LONG units = GetDialogBaseUnits();
  const LONG bx = LOWORD(units);
  const LONG by = HIWORD(units);
  if (bx == 0 || by == 0) return pixels;
  // A dialog unit is a quarter of the base width and an eighth of the base height: with a base of
  // 8 by 16, 240 by 320 pixels become 120 by 160 units.
  return SIZE{pixels.cx * 4 / bx, pixels.cy * 8 / by};
}

INT_PTR Dialog::DialogProc(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
  auto& map = DialogMap();
  if (message == WM_INITDIALOG && l_param != 0) {
    // lParam is the dialog itself; an entry made for the window before stays.
    Dialog* dialog = reinterpret_cast<Dialog*>(l_param);
    map.emplace(window, dialog);
    dialog->m_hwnd = window;
  }
  // Messages that arrive before WM_INITDIALOG find no entry and are left to the default handling.
  auto it = map.find(window);
  if (it == map.end()) return FALSE;
  Dialog* dialog = it->second;
  if (message == WM_DESTROY) {
    // The edit is released while the dialog's window still exists, and the entry is removed so
    // that later messages no longer reach the object.
    dialog->m_edit.reset();
    dialog->m_hwnd = nullptr;
    map.erase(it);
    return FALSE;
  }
  switch (message) {
    case WM_INITDIALOG:
      return dialog->Center(l_param) & 0xFF;
    case WM_COMMAND:
      return dialog->OnCommand(LOWORD(w_param), reinterpret_cast<HWND>(l_param), HIWORD(w_param)) & 0xFF;
    default:
      return dialog->HandleMessage(message, w_param, l_param);
  }
}

BOOL Dialog::Center(LPARAM) {
  CenterWindow(m_hwnd);
  CenterWindow(m_hwnd);
  return TRUE;
}

BOOL Dialog::OnCommand(int id, HWND, int) {
  // IDOK to IDNO are 1 to 7; the id becomes the result of DoModal.
  if (id >= IDOK && id <= IDNO) {
    EndDialog(id);
    return TRUE;
  }
  return FALSE;
}

void Dialog::EndDialog(INT_PTR result) { ::EndDialog(m_hwnd, result); }

void Dialog::NextHighlight() {
  if (m_focus_order.empty()) return;
  // The first id is the choice when the current highlight is not in the order. Otherwise the next
  // one follows, wrapping round: in {1, 2, 5}, 5 leads to 1.
  int32_t next = m_focus_order.front();
  for (size_t i = 0; i < m_focus_order.size(); ++i) {
    if (m_focus_order[i] == m_highlight_id) {
      next = m_focus_order[(i + 1) % m_focus_order.size()];
      break;
    }
  }
  SetHighlightId(next);
}

void Dialog::SetHighlightId(int32_t) {}

int32_t Dialog::HitTest(POINT point) const {
  for (const auto& [id, item] : m_items) {
    if (item.image && Contains(item.rect, point)) return id;
  }
  // -1 means no button was hit, and the mouse handling takes only ids of 0 and above as hits.
  return -1;
}

void Dialog::DrawItemText(HDC dc, int32_t, const RECT& rect, const std::u16string& text) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  RECT r = rect;
  DrawTextW(dc, text.c_str(), -1, &r, DT_WORDBREAK);
}

// Null leaves the DC's font as it is. A font returned here must be the one selected before, since
// PaintItems selects it back after drawing.
HFONT Dialog::SelectItemFont(HDC, int32_t) { return nullptr; }

void Dialog::PaintItems(HDC dc) {
  for (auto& [id, item] : m_items) {
    if (item.image) {
      HFONT previous = SelectItemFont(dc, id);
      item.image->DrawButton(dc, item.rect, item.text, id == m_highlight_id || id == m_pressed ? kFaceSelected
                                                                                                : kFaceNormal);
      if (previous) SelectObject(dc, previous);
    } else {
      DrawItemText(dc, id, item.rect, item.text);
    }
  }
}

// Needs m_hwnd, so it can be called only once WM_INITDIALOG has arrived. The dialog keeps
// ownership and WM_DESTROY frees the edit, so its text has to be read before then.
EditControl* Dialog::CreateEdit(int id, const RECT& rect, HFONT font, const std::u16string& text) {
  m_edit = std::make_unique<EditControl>(m_hwnd, id, 0x78571E, 0);
  HWND edit = m_edit->GetHwnd();
  if (!edit) return nullptr;
  MoveWindow(edit, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, FALSE);
  if (font) SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  SetWindowTextW(edit, text.c_str());
  return m_edit.get();
}

void Dialog::RedrawItem(int32_t id) {
  const Item* item = FindItem(id);
  if (!item || !m_hwnd) return;
  // The erase flag is essential: items are painted in WM_ERASEBKGND, so without it the new state
  // would not appear.
  InvalidateRect(m_hwnd, &item->rect, TRUE);
  UpdateWindow(m_hwnd);
}

INT_PTR Dialog::HandleMessage(UINT message, WPARAM w_param, LPARAM l_param) {
  switch (message) {
    case WM_ACTIVATE: {
      const WORD state = LOWORD(w_param);
      if (state == WA_ACTIVE || state == WA_CLICKACTIVE) {
        SetShellFullScreen(m_hwnd, false);
      } else if (state == WA_INACTIVE) {
        SetShellFullScreen(m_hwnd, true);
      }
      return 0;
    }
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(w_param);
      RECT client{0, 0, 0, 0};
      GetClientRect(m_hwnd, &client);
      // The plain colour first: a missing background picture leaves it, not the last screen's pixels.
      HBRUSH brush = CreateSolidBrush(0x78571E);
      FillRect(dc, &client, brush);
      DeleteObject(brush);
      if (m_background) m_background->Draw(dc, client, SRCCOPY, false);
      PaintItems(dc);
      return 1;
    }
    case WM_LBUTTONDOWN: {
      // The casts keep the sign: a point left of the window at -5 arrives as 65531 in the low
      // word.
      const POINT point{static_cast<short>(LOWORD(l_param)), static_cast<short>(HIWORD(l_param))};
      const int32_t hit = HitTest(point);
      if (hit >= 0) {
        m_pressed = hit;
        // With the capture set, the release arrives here even when the stylus has left the window.
        SetCapture(m_hwnd);
        RedrawItem(hit);
      }
      return 1;
    }
    case WM_LBUTTONUP: {
      if (m_pressed >= 0) {
        const int32_t pressed = m_pressed;
        ReleaseCapture();
        // Cleared before the redraw, or the button would be painted as pressed again.
        m_pressed = -1;
        RedrawItem(pressed);
        const POINT point{static_cast<short>(LOWORD(l_param)), static_cast<short>(HIWORD(l_param))};
        // Lifting the stylus elsewhere cancels the tap. The command is posted, so this handler has
        // finished before the dialog can close.
        if (HitTest(point) == pressed) PostMessageW(m_hwnd, WM_COMMAND, static_cast<WPARAM>(pressed), 0);
      }
      return 1;
    }
    default:
      return 0;
  }
}
