// The dialog-item helpers: texts, numbers, check states and messages of items found by id.
#include <string>

#include "platform/controls/controls.h"
#include "platform/kernel/codepage.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace {

// Finds a dialog's child by id and reads or changes its text, number or check state, or passes a
// message on to it. Most functions go through one lookup helper, which sets the last error to
// ERROR_INVALID_WINDOW_HANDLE when the id has no item, and they then return 0 or FALSE. Numbers
// travel as text: writing one formats it and sets the item's text, reading one fetches the text
// and parses it. Nothing is kept between calls, so each call looks the item up again.
HWND Item(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return item;
}

}  // namespace

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND item = Item(dialog, id);
  return item ? SetWindowTextA(item, text) : FALSE;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND item = Item(dialog, id);
  return item ? SetWindowTextW(item, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
  HWND item = Item(dialog, id);
  if (!item) {
    // A missing item still yields an empty string, so the caller never reads stale buffer
    // contents.
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(item, buffer, size));
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size) {
  HWND item = Item(dialog, id);
  if (!item) {
    if (buffer && size > 0) buffer[0] = u'\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(item, buffer, size));
}

// The same bits print differently by is_signed: 0xFFFFFFFF becomes "-1" when signed and
// "4294967295" when not.
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
  const std::string text =
      is_signed ? std::to_string(static_cast<int>(value)) : std::to_string(static_cast<unsigned>(value));
  return SetDlgItemTextA(dialog, id, text.c_str());
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed) {
  // Cleared first, so each early return below reports failure; this flag is what tells a real 0
  // from an error.
  if (translated) *translated = FALSE;
  HWND item = Item(dialog, id);
  if (!item) return 0;
  const int length = GetWindowTextLengthW(item);
  // One extra unit makes room for the terminator; the resize then trims the string to the
  // characters actually copied.
  std::u16string text(static_cast<size_t>(length > 0 ? length : 0) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(item, text.data(), length + 1)));
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (is_signed && i < text.size() && text[i] == u'-') {
    negative = true;
    ++i;
  }
  const size_t digits_start = i;
  unsigned long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + static_cast<unsigned>(text[i] - u'0');
    // Checked after each digit, so the 64-bit accumulator cannot overflow however long the text
    // is; "4294967296" stops here.
    if (value > 0xFFFFFFFFull) return 0;
  }
  // Blank text or a lone minus sign has no digits and is not a number.
  if (i == digits_start) return 0;
  while (i < text.size() && text[i] == u' ') ++i;
  // Only trailing spaces may follow the digits, so "12a" is rejected rather than read as 12.
  if (i != text.size()) return 0;
  if (is_signed) {
    // The negative range is one larger: "-2147483648" is accepted, "2147483648" is not.
    const long long limit = negative ? 2147483648LL : 2147483647LL;
    if (static_cast<long long>(value) > limit) return 0;
    if (translated) *translated = TRUE;
    return static_cast<UINT>(negative ? -static_cast<long long>(value) : static_cast<long long>(value));
  }
  if (translated) *translated = TRUE;
  return static_cast<UINT>(value);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = Item(dialog, id);
  if (!item) return FALSE;
  SendMessageW(item, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND item = Item(dialog, id);
  return item ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
}

// Ids in the range without an item are skipped, and a check_id outside the range leaves the whole
// group unchecked.
BOOL CheckRadioButton(HWND dialog, int first_id, int last_id, int check_id) {
  for (int id = first_id; id <= last_id; ++id) {
    HWND item = GetDlgItem(dialog, id);
    if (item) SendMessageW(item, BM_SETCHECK, id == check_id ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM w_param, LPARAM l_param) {
  HWND item = Item(dialog, id);
  // A result of 0 can come from the message itself or from a missing item; only the latter sets
  // the last error here.
  return item ? SendMessageA(item, message, w_param, l_param) : 0;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM w_param, LPARAM l_param) {
  HWND item = Item(dialog, id);
  return item ? SendMessageW(item, message, w_param, l_param) : 0;
}
