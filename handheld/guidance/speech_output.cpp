/*
 * Carries word scripts from the calling thread to a worker thread that plays them clip by clip.
 * Open mounts the voice archive before it replaces a running worker; Speak turns a script into
 * clip names and queues them, and Run takes them off one at a time, reads each into memory and
 * hands it to the player. The Worker object is what both threads share: queue and stop change
 * under queue_lock, while the clip buffer and the player are used by the worker thread alone. The
 * public methods test m_worker without a lock, so Open and Close must not overlap other calls on
 * the same object.
 */
#include "handheld/guidance/speech_output.h"

#include "handheld/guidance/ogg_player.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"

namespace guidance {

std::vector<std::u16string> ParseWordScript(std::u16string_view script) {
  std::vector<std::u16string> clips;
  size_t begin = script.find_first_not_of(u' ');
  if (begin == std::u16string_view::npos) return clips;
  size_t end = script.find_last_not_of(u' ');
  std::u16string_view text = script.substr(begin, end - begin + 1);
  size_t position = 0;
  // With "[Beep] [Attention]" the passes cut "[Beep" and " [Attention", giving Beep.ogg and
  // Attention.ogg. After that position equals text.size(), where substr still yields an empty
  // piece, and that ends the loop.
  while (position <= text.size()) {
    size_t separator = text.find(u']', position);
    if (separator == std::u16string_view::npos) separator = text.size();
    std::u16string_view piece = text.substr(position, separator - position);
    position = separator + 1;
    if (piece.empty()) break;
    size_t first = piece.find_first_not_of(u' ');
    if (first == std::u16string_view::npos) continue;  // blanks only, as between "] ]"
    piece.remove_prefix(first);
    clips.push_back(std::u16string(piece.substr(1)) + u".ogg");
  }
  return clips;
}

struct SpeechOutput::Worker {
  std::u16string clip_folder;
  std::mutex queue_lock;
  std::condition_variable queue_event;
  std::deque<std::u16string> queue;
  bool stop = false;
  OggPlayer player;
  std::vector<uint8_t> clip;
  std::thread thread;
};

SpeechOutput::SpeechOutput() = default;
SpeechOutput::~SpeechOutput() { Close(); }

bool SpeechOutput::Open(std::u16string folder, const std::u16string& language) {
  if (folder.empty()) return false;
  if (folder.back() != u'/' && folder.back() != u'\\') folder += u'\\';
  std::u16string archive = folder + language + u"_sound.vxa";
  if (!m_session.IsMounted(archive.c_str()) && !m_session.Mount(archive.c_str())) {
    std::u16string message = u"voice archive " + archive + u" missing: speech off";
    OutputDebugStringW(message.c_str());
    return false;
  }
  // Ends the worker of an earlier Open, which waits until its queue has been played. A failed
  // mount has already returned above and left it running.
  Close();
  auto worker = std::make_unique<Worker>();
  size_t separator = archive.find_last_of(u"\\/");
  worker->clip_folder = separator == std::u16string::npos ? archive : archive.substr(0, separator);
  // The thread keeps this bare address, which stays the same when the unique_ptr is moved into
  // m_worker.
  Worker* raw = worker.get();
  worker->thread = std::thread([raw] { Run(raw); });
  m_worker = std::move(worker);
  return true;
}

bool SpeechOutput::Speak(std::u16string_view script) {
  if (!m_worker) return false;
  std::vector<std::u16string> clips = ParseWordScript(script);
  {
    std::lock_guard<std::mutex> guard(m_worker->queue_lock);
    for (std::u16string& clip : clips) m_worker->queue.push_back(std::move(clip));
  }
  m_worker->queue_event.notify_one();
  return true;
}

bool SpeechOutput::Flush() {
  if (!m_worker) return false;
  std::lock_guard<std::mutex> guard(m_worker->queue_lock);
  m_worker->queue.clear();
  return true;
}

bool SpeechOutput::Close() {
  if (!m_worker) return false;
  {
    std::lock_guard<std::mutex> guard(m_worker->queue_lock);
    // Set under the lock, so the worker cannot find it false and then fall asleep after the notify
    // below.
    m_worker->stop = true;
  }
  m_worker->queue_event.notify_one();
  m_worker->thread.join();
  // Run uses the Worker until it returns, and destroying a thread that is still joinable ends the
  // program, so the join must come first.
  m_worker.reset();
  return true;
}

const char* SpeechOutput::GetStatusText() const { return m_worker ? "OK" : "Not OK"; }

void SpeechOutput::Run(Worker* worker) {
  while (true) {
    std::u16string name;
    {
      std::unique_lock<std::mutex> lock(worker->queue_lock);
      // The queue is tested under its lock before sleeping: words queued meanwhile are never left waiting. The
      // stop request is honoured only once the queue is dry, so Close plays what was queued before it.
      worker->queue_event.wait(lock, [&] { return !worker->queue.empty() || worker->stop; });
      if (worker->queue.empty()) return;
      // Taken out under the lock, so that reading and playing run without it and do not hold up
      // Speak or Flush.
      name = std::move(worker->queue.front());
      worker->queue.pop_front();
    }
    std::u16string path = worker->clip_folder + u"\\" + name;
    std::string name_text = platform::Utf16ToUtf8(name);
    server::ArchiveStream stream;
    // Read access, shared reading, open existing, sequential scan.
    if (!stream.Open(path.c_str(), 0, 1, 2, 1)) {
      OutputDebugStringA(("speech: " + name_text + " not in " + platform::Utf16ToUtf8(worker->clip_folder) +
                          ", skipped").c_str());
      continue;
    }
    uint32_t size = stream.Size();
    if (size == 0 || size > kMaxClipBytes) {
      if (size > kMaxClipBytes) OutputDebugStringA(("speech: " + name_text + " is over 1 MiB, skipped").c_str());
      continue;
    }
    worker->clip.resize(size);
    uint32_t got = stream.Read(worker->clip.data(), size);
    stream.Close();
    if (got == 0) continue;
    // After a short read only the bytes that arrived are passed on; the rest of the buffer holds
    // no clip data.
    worker->player.Play(worker->clip.data(), got, name_text.c_str());
  }
}

SpeechOutputPtr CreateSpeechOutput() { return SpeechOutputPtr(new SpeechOutput()); }

}  // namespace guidance
