// The progress window's micro-step bar as the observer of one file copy: the copies to the handheld and to a folder
// show a file's bytes on it and take the window's confirmed cancel as the copy's.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

#include "foundation/progress_consumer.h"
#include "platform/kernel/folder_store.h"

class StepBarObserver final : public platform::CopyObserver {
 public:
  enum class Unit {
    kBytes,
    // Kilobytes, and only for a file of more than one read of the folder copy: a file read and written in one go
    // reports only its start and its end, and its bar would show empty for that moment and then full. The full bar
    // a new step shows stands for it instead.
    kKilobytesBeyondOneRead,
  };
  // The folder copy reads and writes 1 MB at a time.
  static constexpr uint64_t kOneReadBytes = 1 << 20;

  StepBarObserver(IExtendedProgressConsumer* progress, Unit unit) : m_progress(progress), m_unit(unit) {}

  // The count is set once, at the file's first report: setting it again would empty the bar before each position.
  void Begin(uint64_t size) override {
    m_shown = m_unit == Unit::kBytes || size > kOneReadBytes;
    if (m_shown) m_progress->SetMicroStepCount(Scaled(size));
  }
  void Advance(uint64_t copied) override {
    if (m_shown) m_progress->SetMicroStepPosition(Scaled(copied));
  }
  bool Cancelled() override { return static_cast<IPercentConsumer*>(m_progress)->ShouldCancel(); }

 private:
  // The bar's range is an int; beyond it the bar stays full.
  int Scaled(uint64_t bytes) const {
    const uint64_t value = m_unit == Unit::kBytes ? bytes : bytes / 1024;
    return static_cast<int>(std::min<uint64_t>(value, INT_MAX));
  }

  IExtendedProgressConsumer* m_progress;
  Unit m_unit;
  bool m_shown = false;
};
