// Conversion of the text a class's own messages carry (text_messages.h) between a caller and a window procedure of
// different A/W flavours. The windowing layer's CallProc and the posting of messages rely on it.
#include "platform/user/text_messages.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/kernel/codepage.h"
#include "platform/user/window_state.h"

namespace platform {

bool SetClassTextParams(LPCWSTR class_name, TextParamClassifier classifier) {
  auto cls = FindClassW(class_name);
  if (!cls) return false;
  std::lock_guard guard(UserMutex());
  cls->text_params = classifier;
  return true;
}

TextParamInfo ClassTextParam(HWND hwnd, UINT message) {
  TextParamClassifier classifier = nullptr;
  {
    std::lock_guard guard(UserMutex());
    WindowRecord* w = FindRecord(hwnd);
    if (!w || !w->cls) return {};
    classifier = w->cls->text_params;
  }
  return classifier ? classifier(hwnd, message) : TextParamInfo{};
}

namespace {

// Text of `count` characters fetched from `proc` in its flavour, converted to the caller's.
template <typename From, typename To>
std::basic_string<To> Converted(const std::basic_string<From>& text) {
  if constexpr (std::is_same_v<From, char>) {
    return Cp1252ToUtf16(text);
  } else {
    return Utf16ToCp1252(text);
  }
}

template <typename ProcChar, typename CallerChar>
LRESULT CallConverting(WNDPROC proc, HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param,
                       const TextParamInfo& info) {
  switch (info.kind) {
    case TextParam::kInput: {
      if (!l_param) break;
      std::basic_string<ProcChar> text =
          Converted<CallerChar, ProcChar>(std::basic_string<CallerChar>(reinterpret_cast<const CallerChar*>(l_param)));
      return proc(hwnd, message, w_param, reinterpret_cast<LPARAM>(text.c_str()));
    }
    case TextParam::kOutput: {
      if (!l_param) break;
      LRESULT length = proc(hwnd, info.length_message, w_param, 0);
      if (length < 0) return length;
      std::basic_string<ProcChar> buffer(static_cast<size_t>(length) + 1, ProcChar{});
      LRESULT copied = proc(hwnd, message, w_param, reinterpret_cast<LPARAM>(buffer.data()));
      if (copied < 0) return copied;
      buffer.resize(std::min(static_cast<size_t>(copied), std::char_traits<ProcChar>::length(buffer.c_str())));
      // The caller sized its buffer from the length message, which is never shorter than the conversion.
      std::basic_string<CallerChar> text = Converted<ProcChar, CallerChar>(buffer);
      auto* out = reinterpret_cast<CallerChar*>(l_param);
      std::memcpy(out, text.data(), text.size() * sizeof(CallerChar));
      out[text.size()] = CallerChar{};
      return static_cast<LRESULT>(text.size());
    }
    case TextParam::kLineOutput: {
      if (!l_param) break;
      WORD size = 0;
      std::memcpy(&size, reinterpret_cast<const void*>(l_param), sizeof(size));
      if (size == 0) return 0;
      // Room for the size WORD even when the caller's buffer holds a single 8-bit character.
      std::basic_string<ProcChar> buffer(std::max<size_t>(size, sizeof(WORD)), ProcChar{});
      std::memcpy(buffer.data(), &size, sizeof(size));
      LRESULT copied = proc(hwnd, message, w_param, reinterpret_cast<LPARAM>(buffer.data()));
      if (copied <= 0) return copied;
      buffer.resize(std::min(static_cast<size_t>(copied), buffer.size()));
      std::basic_string<CallerChar> text = Converted<ProcChar, CallerChar>(buffer);
      size_t n = std::min(text.size(), static_cast<size_t>(size));
      std::memcpy(reinterpret_cast<CallerChar*>(l_param), text.data(), n * sizeof(CallerChar));
      return static_cast<LRESULT>(n);
    }
    case TextParam::kOutputLength:  // one 8-bit character per UTF-16 unit: the count stays an upper bound
    case TextParam::kNone: break;
  }
  return proc(hwnd, message, w_param, l_param);
}

}  // namespace

LRESULT CallProcWithClassText(WNDPROC proc, bool proc_unicode, HWND hwnd, UINT message, WPARAM w_param,
                              LPARAM l_param) {
  TextParamInfo info = ClassTextParam(hwnd, message);
  if (info.kind == TextParam::kNone) return proc(hwnd, message, w_param, l_param);
  return proc_unicode ? CallConverting<WCHAR, char>(proc, hwnd, message, w_param, l_param, info)
                      : CallConverting<char, WCHAR>(proc, hwnd, message, w_param, l_param, info);
}

}  // namespace platform
