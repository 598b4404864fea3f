// The speech output: speaks word scripts ("[Beep] [Attention]") by queueing one clip per word and playing the
// clips on its own worker thread from the voice archive "<folder>/<language>_sound.vxa". Speak and Flush return at
// once; Flush does not cut the clip that plays; Close plays everything queued before it and then stops the worker.
//
// Threads: one worker per open output; the queue lock is held only while the queue changes, and the worker tests
// the queue again under that lock before it sleeps, so no wake-up is lost. Clips are read into a buffer sized per
// clip, up to kMaxClipBytes (a larger clip is skipped with a log line).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/refcnt.h"
#include "handheld/storage/archive_access.h"

namespace guidance {

// The clip names of a word script: blanks trimmed at both ends, pieces split at ']', each piece's leading blanks
// and first character (normally '[') dropped, ".ogg" appended. The first empty piece ends the list; a piece of
// blanks only is skipped.
std::vector<std::u16string> ParseWordScript(std::u16string_view script);

class SpeechOutput {
 public:
  static constexpr uint32_t kMaxClipBytes = 1024 * 1024;

  SpeechOutput();
  ~SpeechOutput();
  SpeechOutput(const SpeechOutput&) = delete;
  SpeechOutput& operator=(const SpeechOutput&) = delete;

  // Mounts "<folder><language>_sound.vxa" and starts the worker; false (logged) when the archive cannot be
  // mounted, and then an output that was open stays as it was.
  bool Open(std::u16string folder, const std::u16string& language);
  // False while closed.
  bool Speak(std::u16string_view script);
  bool Flush();
  // Plays what is queued, then stops the worker. False while closed.
  bool Close();
  // "OK" while open, "Not OK" while closed.
  const char* GetStatusText() const;
  bool IsOpen() const { return m_worker != nullptr; }

 private:
  struct Worker;
  static void Run(Worker* worker);

  std::unique_ptr<Worker> m_worker;
  server::ArchiveSession m_session;
};

using SpeechOutputPtr = six::RefCntPtr<SpeechOutput>;
SpeechOutputPtr CreateSpeechOutput();

}  // namespace guidance
