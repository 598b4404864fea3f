/*
 * Keeps one shared output pointer behind a lock; a reader gets its own counted reference, which
 * stays valid when the slot is replaced or emptied later.
 */
#include "handheld/guidance/speech_output_instance.h"

#include <mutex>
#include <utility>

namespace {

std::mutex g_speech_lock;

guidance::SpeechOutputPtr& SpeechSlot() {
  static guidance::SpeechOutputPtr output;
  return output;
}

}  // namespace

guidance::SpeechOutputPtr SpeechOutputInstance() {
  std::lock_guard<std::mutex> guard(g_speech_lock);
  return SpeechSlot();
}

void SetSpeechOutputInstance(guidance::SpeechOutputPtr output) {
  std::lock_guard<std::mutex> guard(g_speech_lock);
  SpeechSlot() = std::move(output);
}
