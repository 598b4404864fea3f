// The last matched position the main window received, shared with the controllers: written on the GPS dispatch
// thread, read on the user-interface thread as a whole copy, so no reader sees a record half written.
#pragma once

#include <mutex>

#include "handheld/positioning/gps_data.h"

class PositionHolder {
 public:
  void Write(const GpsData& position) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_position = position;
  }
  GpsData Read() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_position;
  }
  void Clear() { Write(GpsData()); }

 private:
  mutable std::mutex m_lock;
  GpsData m_position;
};
