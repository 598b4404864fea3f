// The process's one speech output: set by the main window when it opens the voice, read by the pages (empty means
// silent), released at the end of the program while the audio layer still exists.
#pragma once

#include "handheld/guidance/speech_output.h"

guidance::SpeechOutputPtr SpeechOutputInstance();
void SetSpeechOutputInstance(guidance::SpeechOutputPtr output);
