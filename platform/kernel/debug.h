// The message sink: OutputDebugString into an in-memory recorder and the debug log file, MessageBox that records,
// logs and answers without blocking (the windowing half plugs in real boxes), and FormatMessage with the system's
// error texts. Library code reports through these instead of blocking on a modal box, and tests assert on what
// was recorded.
#pragma once

#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/types.h"

// Every text is kept in the recorder (the last kDebugLogCapacity texts) and, when the `debug_log` setting names
// a file, appended to it in UTF-8, followed by a line end when the text has none. A log file that cannot be
// written is skipped silently: debug output must never fail the caller.
void OutputDebugStringA(LPCSTR text);
void OutputDebugStringW(LPCWSTR text);

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFBUTTON4 = 0x00000300;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFMASK = 0x00000F00;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Records {caption, text, type}, writes "MessageBox <caption>: <text>" to the debug output and answers, in this
// order: the next scripted answer, else the installed handler, else the default button (MB_DEFBUTTONn of the
// box's buttons; a default beyond the last button is the first, as Windows does). A NULL caption is "Error" and a
// NULL text empty. Safe to call from any thread; never blocks unless the installed handler does.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD SUBLANG_DEFAULT = 0x01;
inline constexpr DWORD MAKELANGID(WORD primary, WORD sub) { return static_cast<DWORD>((sub << 10) | primary); }

// FORMAT_MESSAGE_FROM_SYSTEM: the text of platform::ErrorText(message_id) followed by "\r\n", as Windows ends its
// system texts; the language is ignored (the layer has one). FORMAT_MESSAGE_FROM_STRING: `source` is the message
// text. In either, "%n" is a line break ("\r\n"), "%r" a carriage return, "%t" a tab, "%%" a percent sign, "%0"
// ends the text; inserts "%1".."%99" are kept as they stand with FORMAT_MESSAGE_IGNORE_INSERTS, else taken as
// strings from `arguments` read as an array of pointers (FORMAT_MESSAGE_ARGUMENT_ARRAY); inserts from a va_list
// and "!fmt!" insert formats are not supported (ERROR_INVALID_PARAMETER). FORMAT_MESSAGE_FROM_HMODULE is not
// supported (ERROR_INVALID_PARAMETER) and the maximum-width bits are ignored.
//
// Returns the number of characters written without the terminating NUL, 0 on failure. `size` counts characters
// (including the NUL). When the text does not fit, the result is 0 with ERROR_INSUFFICIENT_BUFFER, as on Windows,
// and the buffer holds the text cut to size - 1 characters, so a caller that ignores the result shows a cut text
// rather than stale bytes. With FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` is really a char** (WCHAR**) that
// receives a block of at least `size` characters from LocalAlloc; the caller frees it with LocalFree.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD message_id, DWORD language_id, LPSTR buffer, DWORD size,
                     va_list* arguments);
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD message_id, DWORD language_id, LPWSTR buffer, DWORD size,
                     va_list* arguments);

namespace platform {

// How many debug texts the recorder keeps; older ones are dropped first.
constexpr size_t kDebugLogCapacity = 1000;

// The recorded debug texts, oldest first, in UTF-8.
std::vector<std::string> DebugLog();
void ClearDebugLog();
// How many texts were recorded since the process started (clearing does not reset it), and the recorded texts that
// came after the first `mark` of them (those still kept), so a reader sees only what was written since it looked.
uint64_t DebugLogWritten();
std::vector<std::string> DebugLogSince(uint64_t mark);

// A message box as it was asked for, texts in UTF-8, with the answer it got.
struct MessageBoxRecord {
  std::string caption;
  std::string text;
  UINT type = 0;
  int answer = 0;
};

// The boxes shown since the last clear, oldest first (the last kDebugLogCapacity of them).
std::vector<MessageBoxRecord> RecordedMessageBoxes();
// Adds a question asked by a dialog of the program's own (not through MessageBox) to the recorded boxes.
void RecordMessageBox(MessageBoxRecord record);
void ClearRecordedMessageBoxes();

// Queues an answer for the next message box (first queued, first used). Clearing also forgets queued answers.
void ScriptMessageBoxAnswer(int answer);
void ClearScriptedMessageBoxAnswers();

// Answers boxes that have no scripted answer. The windowing half installs a real modal box here; an empty
// function goes back to the default answers. Texts in UTF-8. Called without the recorder's lock held.
using MessageBoxHandler =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type)>;
void SetMessageBoxHandler(MessageBoxHandler handler);

// The answer of the default button of a box of this type (MB_YESNO | MB_DEFBUTTON2 -> IDNO).
int DefaultMessageBoxAnswer(UINT type);

}  // namespace platform
