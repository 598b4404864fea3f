// The consumer side of the desktop's one progress window, as the long jobs of the export (map compiler, level
// finalisation, index generators, the road network's sort and optimiser) report to it: steps and micro-steps, information texts, and the cancel flag
// that stays set once the user confirmed a cancel. The jobs take a consumer pointer; none means no window.
#pragma once

#include <string>

class IProgressConsumer {
 public:
  virtual ~IProgressConsumer() = default;
  // Answers the cancel flag (the window pumps its messages first).
  virtual bool ShouldCancel() = 0;
  virtual void SetInfo(const std::string& text) = 0;
};

class IPercentConsumer {
 public:
  virtual ~IPercentConsumer() = default;
  virtual bool ShouldCancel() = 0;
  virtual void SetPercent(int percent) = 0;
};

// The progress window's consumer is also a percent consumer: the network jobs (sorting, optimising) report a
// percentage on the same window, and both interfaces answer the one cancel flag.
class IExtendedProgressConsumer : public virtual IProgressConsumer, public virtual IPercentConsumer {
 public:
  bool ShouldCancel() override = 0;
  virtual void SetStepCount(int count) = 0;
  virtual void SetStepPosition(int position) = 0;
  // Replaces the step line until the next step operation (the window shows it only with extended information).
  virtual void SetStepInfo(const std::string& text) = 0;
  // Advances the step position by one, resets the micro-steps and shows `text` as the current step.
  virtual void NextStep(const std::string& text) = 0;
  virtual int GetStepPosition() = 0;
  virtual void SetMicroStepCount(int count) = 0;
  virtual void SetMicroStepPosition(int position) = 0;
  virtual void SetMicroStepInfo(const std::string& text) = 0;
  // Advances the micro-step position by one; a non-empty `text` becomes the micro-step line first.
  virtual void NextMicroStep(const std::string& text) = 0;
  virtual int GetMicroStepPosition() = 0;
};

// A consumer that keeps what it is told and cancels on request: for headless jobs and for tests, which set
// `cancel_after_polls` to make the n-th ShouldCancel answer true (and every later one, as the window's flag does).
class RecordingProgress : public IExtendedProgressConsumer {
 public:
  bool ShouldCancel() override {
    ++polls;
    if (cancel_after_polls > 0 && polls >= cancel_after_polls) cancelled = true;
    return cancelled;
  }
  void SetInfo(const std::string& text) override { info = text; }
  void SetPercent(int value) override { percent = value; }
  void SetStepCount(int count) override { step_count = count; }
  void SetStepPosition(int position) override { step_position = position; }
  void SetStepInfo(const std::string& text) override { step_info = text; }
  void NextStep(const std::string& text) override {
    ++step_position;
    micro_position = 0;
    step_text = text;
  }
  int GetStepPosition() override { return step_position; }
  void SetMicroStepCount(int count) override { micro_count = count; }
  void SetMicroStepPosition(int position) override { micro_position = position; }
  void SetMicroStepInfo(const std::string& text) override { micro_info = text; }
  void NextMicroStep(const std::string& text) override {
    if (!text.empty()) micro_info = text;
    ++micro_position;
  }
  int GetMicroStepPosition() override { return micro_position; }

  int cancel_after_polls = 0;
  bool cancelled = false;
  int polls = 0;
  int percent = 0;
  int step_count = 0;
  int step_position = 0;
  int micro_count = 0;
  int micro_position = 0;
  std::string info;
  std::string step_text;
  std::string step_info;
  std::string micro_info;
};
