/*
 * Keeps two process-wide slots, the navigation parts and the speech output, each constructed on
 * first use; the speech slot is read and replaced under a mutex.
 */
#include "handheld/toolkit/navigation_seam.h"

#include <mutex>

#include "handheld/toolkit/speech_output_instance.h"

namespace {

NavigationParts& Parts() {
  static NavigationParts parts;
  return parts;
}

std::mutex g_speech_lock;

guidance::SpeechOutputPtr& SpeechSlot() {
  static guidance::SpeechOutputPtr output;
  return output;
}

}  // namespace

void InstallNavigationParts(NavigationParts parts) { Parts() = std::move(parts); }

// The reference points into the slot itself, so a later install changes what its holder sees.
const NavigationParts& InstalledNavigationParts() { return Parts(); }

guidance::SpeechOutputPtr SpeechOutputInstance() {
  std::lock_guard<std::mutex> guard(g_speech_lock);
  return SpeechSlot();
}

void SetSpeechOutputInstance(guidance::SpeechOutputPtr output) {
  std::lock_guard<std::mutex> guard(g_speech_lock);
  SpeechSlot() = std::move(output);
}
