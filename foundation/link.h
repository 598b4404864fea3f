// The two-sided links of the toolkit: a Link joins a source (a signal, a window's message map) to a receiver object,
// and the receiver's HandlerList records every link it made, so that either side can be destroyed first. Signal
// connections (signal.h) and message handlers (the window base) are links.
#pragma once

#include <algorithm>
#include <cstddef>
#include <list>
#include <mutex>

class Link {
 public:
  virtual ~Link() = default;
  // Takes the link out of its source (signal or message map). Never deletes the link.
  virtual void DetachFromSource() = 0;
  // Takes the link out of the receiver's HandlerList. Never deletes the link.
  virtual void DetachFromReceiver() = 0;
};

// A receiver's links in the order they were made. Destroying the list detaches every link from its source and
// deletes it. A HandlerList belongs to its receiver's thread: receivers of signals emitted on other threads
// disconnect from them (DisconnectReceiver) before they are destroyed. The list itself is guarded, because a locked
// signal deletes a connection cut during an emission on the emitting thread, at the emission's end, while the
// receiver's thread may be connecting it to another signal.
class HandlerList {
 public:
  HandlerList() = default;
  HandlerList(const HandlerList&) = delete;
  HandlerList& operator=(const HandlerList&) = delete;
  ~HandlerList() { Clear(); }

  void Append(Link* link) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_links.push_back(link);
  }
  // Removes every occurrence of the link; a missing link changes nothing.
  void Remove(Link* link) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_links.remove(link);
  }
  bool Contains(const Link* link) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return std::find(m_links.begin(), m_links.end(), link) != m_links.end();
  }
  size_t Size() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_links.size();
  }

  // Detaches every link from its source and deletes it. The source is detached outside the list's guard: a signal
  // takes its own list lock first and this guard second when it cuts a connection.
  void Clear() {
    for (;;) {
      Link* link = nullptr;
      {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_links.empty()) return;
        link = m_links.front();
        m_links.pop_front();
        // A link may stand in the list more than once; it is deleted once.
        m_links.remove(link);
      }
      link->DetachFromSource();
      delete link;
    }
  }

 private:
  mutable std::mutex m_mutex;
  std::list<Link*> m_links;
};
