// The queue of picture problems: guarded, since pictures may be loaded off the UI thread (a bench, a tool).
#include "handheld/toolkit/picture_problems.h"

#include <mutex>
#include <set>

#include "platform/user/messages.h"

namespace {

struct Problems {
  std::mutex mutex;
  std::set<std::u16string> reported;
  std::vector<std::u16string> queued;
  HWND notice_window = nullptr;
  UINT notice_message = 0;
};

Problems& TheProblems() {
  static Problems problems;
  return problems;
}

}  // namespace

void ReportPictureProblem(const std::u16string& picture) {
  Problems& p = TheProblems();
  HWND notify = nullptr;
  UINT message = 0;
  {
    std::lock_guard guard(p.mutex);
    // A picture stays in this set after its queue entry is taken, so a repeat paint queues
    // nothing.
    if (!p.reported.insert(picture).second) return;
    p.queued.push_back(picture);
    // Size 1 means the queue was empty: three new problems before a take post one message, and
    // that take returns all three.
    if (p.queued.size() == 1) {
      notify = p.notice_window;
      message = p.notice_message;
    }
  }
  if (notify != nullptr) PostMessageW(notify, message, 0, 0);
}

std::vector<std::u16string> TakePictureProblems() {
  Problems& p = TheProblems();
  std::lock_guard guard(p.mutex);
  std::vector<std::u16string> taken;
  // Leaves the queue empty, which lets the next new problem post the notice again.
  taken.swap(p.queued);
  return taken;
}

// Posts nothing for problems already queued; while any wait, later reports stay silent too, until
// a take empties the queue.
void SetPictureProblemNotice(HWND window, UINT message) {
  Problems& p = TheProblems();
  std::lock_guard guard(p.mutex);
  p.notice_window = window;
  p.notice_message = message;
}

void ResetPictureProblems() {
  Problems& p = TheProblems();
  std::lock_guard guard(p.mutex);
  p.reported.clear();
  p.queued.clear();
  p.notice_window = nullptr;
  p.notice_message = 0;
}
