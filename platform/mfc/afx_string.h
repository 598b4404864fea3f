// CString of the MFC subset: an 8-bit string in Windows-1252, the desktop programs' code page (the layer converts
// to UTF-8 at the file system and to UTF-16 at the controls). Positions and lengths count bytes; a position
// outside the string is clamped, never read past.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/kernel/types.h"

class CString {
 public:
  CString() = default;
  CString(const char* text) : m_text(text != nullptr ? text : "") {}  // NOLINT: converts as MFC's does
  CString(const char* text, int length);
  CString(char c, int repeat = 1) : m_text(repeat > 0 ? static_cast<size_t>(repeat) : 0, c) {}
  CString(const std::string& text) : m_text(text) {}  // NOLINT

  int GetLength() const { return static_cast<int>(m_text.size()); }
  BOOL IsEmpty() const { return m_text.empty(); }
  void Empty() { m_text.clear(); }
  char GetAt(int index) const;
  void SetAt(int index, char c);
  char operator[](int index) const { return GetAt(index); }
  operator const char*() const { return m_text.c_str(); }  // NOLINT
  const std::string& Str() const { return m_text; }

  // printf formatting, in the C locale; the result is bounded (a text longer than kMaxFormatted is cut there).
  static constexpr int kMaxFormatted = 64 * 1024;
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* format, va_list args);
  // The string `id` of the current resource handle (AfxGetResourceHandle); FALSE, leaving the string empty, when
  // it is missing.
  BOOL LoadString(UINT id);

  CString Left(int count) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Right(int count) const;
  // Byte positions, -1 when absent.
  int Find(char c, int start = 0) const;
  int Find(const char* text, int start = 0) const;
  int ReverseFind(char c) const;
  CString SpanIncluding(const char* set) const;  // the leading run of bytes in `set`
  CString SpanExcluding(const char* set) const;
  // Blanks are space, tab, CR, LF, VT and FF.
  CString& TrimLeft();
  CString& TrimRight();
  CString& TrimLeft(char c);
  CString& TrimRight(char c);
  CString& Trim() { return TrimRight().TrimLeft(); }
  void MakeUpper();  // ASCII letters only: Windows-1252 letters keep their case
  void MakeLower();
  int Replace(char from, char to);
  int Compare(const char* text) const;
  int CompareNoCase(const char* text) const;  // ASCII case folding

  // A writable buffer of at least `min_length` bytes plus the terminator; ReleaseBuffer takes the length up to
  // the first zero byte (or `new_length` when it is not -1, clamped to the buffer).
  char* GetBuffer(int min_length);
  void ReleaseBuffer(int new_length = -1);
  char* GetBufferSetLength(int length);

  CString& operator=(const char* text) { m_text = text != nullptr ? text : ""; return *this; }
  CString& operator+=(const CString& other) { m_text += other.m_text; return *this; }
  CString& operator+=(const char* text) { if (text != nullptr) m_text += text; return *this; }
  CString& operator+=(char c) { m_text += c; return *this; }

  friend CString operator+(const CString& a, const CString& b) { return CString(a.m_text + b.m_text); }
  friend CString operator+(const CString& a, const char* b) { CString r(a); r += b; return r; }
  friend CString operator+(const char* a, const CString& b) { CString r(a); r += b; return r; }
  friend CString operator+(const CString& a, char b) { CString r(a); r += b; return r; }
  friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
  friend bool operator==(const CString& a, const char* b) { return a.m_text == (b != nullptr ? b : ""); }
  friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
  friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
  friend bool operator<(const CString& a, const CString& b) { return a.m_text < b.m_text; }

 private:
  std::string m_text;
};

using LPCTSTR = const char*;
using LPTSTR = char*;
