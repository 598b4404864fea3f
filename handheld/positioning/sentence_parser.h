// The configurable sentence parser. A receiver type is described in SPGPS.ini (delimiters, the input sentences that
// form one cycle, which field of which sentence carries which value, scaling, init sentences); SentenceSet holds one
// description, splits incoming bytes into sentences, checks their checksums, stores the described fields' texts and
// tells when a whole cycle has arrived; ExtractGpsFields turns the stored texts into a GpsFix, FormatGpsFields a fix
// back into sentences. SentenceParser wraps one SentenceSet with the locks, the replay rate and the GPS log of its
// receiver.
//
// Input is anything: a sentence longer than 220 characters from start to end delimiter is dropped uncounted, as is
// a buffer of more than 220 characters without an end delimiter; a checksum field must be exactly two hexadecimal
// digits (anything else never matches: dropped, counted as seen); a numeric text that converts to a non-finite
// number counts as absent; scaled values are saturated to their GpsFix field's range.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/counted_lock.h"
#include "handheld/positioning/gps_data.h"
#include "platform/kernel/types.h"

// XOR of the body's bytes (between start and checksum delimiter).
uint8_t NmeaChecksum(std::string_view body);
// A value of SPGPS.ini with its escapes resolved: "^" and two hexadecimal digits is that character; the first "^^"
// ends escape processing (it and the rest stay as they are); a "^" without two hexadecimal digits stays.
std::u16string UnescapeValue(std::u16string_view value);

struct SentenceField {
  std::u16string name;
  std::u16string sentence;
  float multiplier = 1.0f;
  float offset = 0.0f;
  std::u16string value;  // the raw text of the last sentence that carried it, or the last formatted value
};

struct SentenceType {
  std::u16string name;
  int field_count = 0;   // positions after the name that the description names
  int input_number = 0;  // 1 to 9
  std::map<int, std::u16string> positions;  // position (0 = first field after the name) -> field name
  // The same by position up to the highest named one: the field a position fills, or null.
  std::vector<SentenceField*> slots;
};

class SentenceSet {
 public:
  static constexpr size_t kMaxSentenceChars = 220;

  SentenceSet();
  // Not copied: a sentence's slots point at this set's fields.
  SentenceSet(const SentenceSet&) = delete;
  SentenceSet& operator=(const SentenceSet&) = delete;

  // Reads the description of receiver type `type` from `file` (a handheld path), replacing any earlier one.
  void ReadSentenceDescription(std::u16string_view file, std::u16string_view type);
  void Feed(const char* bytes, size_t count);
  bool IsComplete() const { return m_input_count > 0 && m_sequence == m_input_count && m_seen > 0; }
  void ResetCycle() {
    m_seen = 0;
    m_sequence = 0;
  }
  // Forgets received text that has not formed a sentence yet (a recording replayed from its start again).
  void DropBuffered() { m_buffer.clear(); }

  // Typed getters: false when the field is not described, or (numbers) its text is not a finite number.
  bool GetText(std::u16string_view name, std::u16string* value) const;
  bool GetInt(std::u16string_view name, int64_t low, int64_t high, int64_t* value) const;
  bool GetFloat(std::u16string_view name, double* value) const;
  bool GetCoordinate(std::u16string_view name, double* degrees) const;
  // Seconds since 1970 of the handheld's local date with the time of day of the field; false when absent or out of
  // range (hours above 23, minutes above 59, seconds above 60).
  bool GetTime(std::u16string_view name, uint32_t* seconds) const;
  bool SetText(std::u16string_view name, std::u16string_view value);
  bool SetInt(std::u16string_view name, int value);
  bool SetFloat(std::u16string_view name, double value, const char* format);
  bool SetCoordinate(std::u16string_view name, double degrees);
  // The input sentence `input_number` framed with the current field values; empty when there is none.
  std::u16string BuildSentence(int input_number) const;
  std::u16string Frame(std::u16string_view body) const;

  void ExtractGpsFields(GpsFix* fix) const;
  void FormatGpsFields(const GpsFix& fix, std::vector<std::u16string>* out);

  uint32_t SentencesSeen() const { return m_seen; }
  uint32_t InputCount() const { return m_input_count; }
  const std::u16string& InitText() const { return m_init_text; }
  const std::u16string& TypeName() const { return m_type; }
  size_t BufferedChars() const { return m_buffer.size(); }
  const SentenceType* Sentence(std::u16string_view name) const;
  const SentenceField* Field(std::u16string_view name) const;
  const std::u16string& StartDelimiter() const { return m_start; }
  const std::u16string& EndDelimiter() const { return m_end; }

 private:
  void Process(std::u16string_view sentence);

  std::map<std::u16string, SentenceField, std::less<>> m_fields;
  std::map<std::u16string, SentenceType, std::less<>> m_sentences;
  std::u16string m_buffer;
  uint32_t m_seen = 0;
  uint32_t m_input_count = 0;
  uint32_t m_sequence = 0;
  std::u16string m_start;
  std::u16string m_checksum;
  std::u16string m_end;
  std::u16string m_field;
  std::u16string m_init_text;
  std::u16string m_type;
};

// One receiver's parser: the sentence set under the parser lock, the replay rate under its own lock, and the GPS
// log (every chunk read, byte for byte) under the log lock.
class SentenceParser {
 public:
  SentenceParser() = default;
  ~SentenceParser();
  SentenceParser(const SentenceParser&) = delete;
  SentenceParser& operator=(const SentenceParser&) = delete;

  // Loads the description, resets the cycle and sets the replay rate to the number of input sentences.
  void Load(std::u16string_view file, std::u16string_view type);
  void ResetCycle();
  void DropBuffered();
  void Feed(const char* bytes, size_t count);
  bool IsComplete();
  std::u16string InitText();
  std::u16string TypeName();
  void ExtractGpsFields(GpsFix* fix);
  void FormatGpsFields(const GpsFix& fix, std::vector<std::u16string>* out);
  // Milliseconds to wait after the previous fix: sentences seen / rate x 1000; 0 when the rate is 0.
  DWORD ReplayDelay();
  void SetReplayRate(float rate);
  float GetReplayRate();
  // Opens the log (a handheld path) for appending, so a second start within the same minute keeps the first
  // log's bytes; closes any log open before. False when it cannot be opened.
  bool OpenLog(std::u16string_view path);
  void CloseLog();
  void WriteLog(const char* bytes, size_t count);
  bool IsLogOpen();

 private:
  CountedLock m_rate_lock;
  float m_rate = 1.0f;
  CountedLock m_log_lock;
  HANDLE m_log = nullptr;
  CountedLock m_parser_lock;
  SentenceSet m_set;
};
