// CString.
#include "platform/mfc/afx_string.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/kernel/c_locale.h"
#include "platform/mfc/afx_app.h"
#include "platform/user/resources.h"

namespace {

// Implements a byte string over m_text whose int positions and counts are tested or clamped before
// they reach std::string, so a bad one gives '\0', -1 or a shorter piece instead of an exception.
// Blanks and letter case are judged by ASCII alone, independent of the locale. Callers that write
// into the text directly take a pointer from GetBuffer and then call ReleaseBuffer, which sets the
// length again.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// A null text or a length of 0 or less gives an empty string. Zero bytes within the length are
// kept.
CString::CString(const char* text, int length) {
  if (text != nullptr && length > 0) m_text.assign(text, static_cast<size_t>(length));
}

char CString::GetAt(int index) const {
  return index >= 0 && index < GetLength() ? m_text[static_cast<size_t>(index)] : '\0';
}

void CString::SetAt(int index, char c) {
  if (index >= 0 && index < GetLength()) m_text[static_cast<size_t>(index)] = c;
}

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

// Formats twice: once without a buffer to learn the length, once to write. The old text is cleared
// first, so no argument may point into this string.
void CString::FormatV(const char* format, va_list args) {
  m_text.clear();
  if (format == nullptr) return;
  platform::ScopedCLocale c_locale;
  va_list copy;
  // The measuring call uses up its va_list, so it gets a copy and `args` stays fresh for the
  // second call.
  va_copy(copy, args);
  const int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (needed <= 0) return;
  // Longer results are cut at kMaxFormatted; the extra byte below is for the terminator.
  const size_t size = static_cast<size_t>(std::min(needed, kMaxFormatted));
  std::vector<char> buffer(size + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  m_text.assign(buffer.data(), size);
}

BOOL CString::LoadString(UINT id) {
  m_text.clear();
  // A string table entry holds at most 65535 UTF-16 characters; each becomes one Windows-1252 byte.
  std::vector<char> buffer(65536);
  const int length = ::LoadStringA(AfxGetResourceHandle(), id, buffer.data(), static_cast<int>(buffer.size()));
  // A missing string and an empty one both end here, with the text already cleared.
  if (length <= 0) return FALSE;
  m_text.assign(buffer.data(), static_cast<size_t>(length));
  return TRUE;
}

CString CString::Left(int count) const {
  return CString(m_text.substr(0, static_cast<size_t>(std::clamp(count, 0, GetLength()))));
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
  // `first` is clamped before `count`, which keeps the upper bound below from going negative. For
  // "abcdef", Mid(4, 5) reduces the count to 2 and gives "ef"; Mid(9, 2) gives an empty string.
  first = std::clamp(first, 0, GetLength());
  count = std::clamp(count, 0, GetLength() - first);
  return CString(m_text.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Right(int count) const {
  count = std::clamp(count, 0, GetLength());
  return CString(m_text.substr(static_cast<size_t>(GetLength() - count)));
}

int CString::Find(char c, int start) const {
  if (start < 0 || start >= GetLength()) return -1;
  const size_t at = m_text.find(c, static_cast<size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char* text, int start) const {
  // Unlike the character search, a start equal to the length is allowed, because an empty text
  // matches there: Find("", 3) in "abc" is 3.
  if (text == nullptr || start < 0 || start > GetLength()) return -1;
  const size_t at = m_text.find(text, static_cast<size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char c) const {
  const size_t at = m_text.rfind(c);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

CString CString::SpanIncluding(const char* set) const {
  if (set == nullptr) return {};
  const size_t end = m_text.find_first_not_of(set);
  return CString(m_text.substr(0, end));
}

CString CString::SpanExcluding(const char* set) const {
  // With no set nothing stops the span, so the whole string is returned, where SpanIncluding
  // returns an empty one.
  if (set == nullptr) return *this;
  // When nothing is found, `end` is npos and substr takes the whole text.
  const size_t end = m_text.find_first_of(set);
  return CString(m_text.substr(0, end));
}

CString& CString::TrimLeft() {
  const auto first = std::find_if_not(m_text.begin(), m_text.end(), IsBlank);
  m_text.erase(m_text.begin(), first);
  return *this;
}

CString& CString::TrimRight() {
  while (!m_text.empty() && IsBlank(m_text.back())) m_text.pop_back();
  return *this;
}

CString& CString::TrimLeft(char c) {
  const size_t first = m_text.find_first_not_of(c);
  // npos means that the string consists of `c` alone, or is empty, so everything goes.
  m_text.erase(0, first == std::string::npos ? m_text.size() : first);
  return *this;
}

CString& CString::TrimRight(char c) {
  while (!m_text.empty() && m_text.back() == c) m_text.pop_back();
  return *this;
}

void CString::MakeUpper() { std::transform(m_text.begin(), m_text.end(), m_text.begin(), AsciiUpper); }
void CString::MakeLower() { std::transform(m_text.begin(), m_text.end(), m_text.begin(), AsciiLower); }

int CString::Replace(char from, char to) {
  int count = 0;
  for (char& c : m_text) {
    if (c == from) c = to, ++count;
  }
  return count;
}

int CString::Compare(const char* text) const {
  // strcmp stops at the first zero byte, so text after an embedded zero does not count. Null
  // compares as empty.
  const int result = std::strcmp(m_text.c_str(), text != nullptr ? text : "");
  return result < 0 ? -1 : result > 0 ? 1 : 0;
}

int CString::CompareNoCase(const char* text) const {
  if (text == nullptr) text = "";
  for (size_t i = 0;; ++i) {
    // Past its end the string reads as '\0', so a prefix sorts first: "ab" against "ABC" differs
    // at index 2, 0 against 'c', and gives -1. The unsigned casts place bytes above 127 after
    // ASCII.
    const unsigned char a = static_cast<unsigned char>(AsciiLower(i < m_text.size() ? m_text[i] : '\0'));
    const unsigned char b = static_cast<unsigned char>(AsciiLower(text[i]));
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
}

char* CString::GetBuffer(int min_length) {
  // Grows the length itself, filling with zero bytes, and never shrinks it; GetLength reports the
  // larger size until ReleaseBuffer.
  if (min_length > GetLength()) m_text.resize(static_cast<size_t>(min_length));
  return m_text.data();
}

void CString::ReleaseBuffer(int new_length) {
  // A negative or too large length means measuring up to the first zero byte.
  if (new_length < 0 || new_length > GetLength()) {
    new_length = static_cast<int>(std::strlen(m_text.c_str()));
  }
  m_text.resize(static_cast<size_t>(new_length));
}

char* CString::GetBufferSetLength(int length) {
  // The length becomes exactly this, cutting or zero-filling the text; negative counts as 0.
  m_text.resize(static_cast<size_t>(std::max(length, 0)));
  return m_text.data();
}
