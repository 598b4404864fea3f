// Driver-assistance records: values of the attribute word, the note, and bounded walks over the items.
#include "BasicComp/RetrievalEngine/Code/adas_record.h"

#include <algorithm>

#include "foundation/fsr_format.h"

namespace {

// Shifts the field down and masks it: Bits(0x12C05, 10, 4) is 75 & 15 = 11. count must stay below
// 32, or the shift is undefined.
uint32_t Bits(uint32_t word, int first, int count) { return (word >> first) & ((1u << count) - 1); }

}  // namespace

AdasItemIterator::AdasItemIterator(RecordRef ref, uint32_t offset, uint32_t length)
    : m_ref(std::move(ref)), m_begin(offset), m_end(length) {}

bool AdasItemIterator::IsValid() const {
  // Widened to 64 bits so the sum cannot wrap. With a part of 20 bytes, position 12 is still valid
  // and 13 is not.
  return m_ref.IsValid() && uint64_t{m_position} + adas::kItemHeaderSize <= m_end;
}

bool AdasItemIterator::Next() {
  if (!IsValid()) return false;
  // IsValid has shown that the header fits, but the length itself is unchecked: a too large one
  // moves the position past the end, where IsValid ends the walk.
  const uint32_t text_length = LoadU16(ItemBytes() + 4);
  // At least the 8 header bytes: every step moves forward, so the walk ends.
  m_position += adas::kItemHeaderSize + text_length;
  return IsValid();
}

AdasItem AdasItemIterator::Current() const {
  AdasItem item;
  if (!IsValid()) return item;
  const uint8_t* bytes = ItemBytes();
  const uint32_t word = LoadU32(bytes);
  item.a = Bits(word, 0, 2);
  item.b = Bits(word, 2, 10);
  item.c = Bits(word, 12, 3);
  const uint32_t text_length = LoadU16(bytes + 4);
  // Cannot wrap, because IsValid held above.
  const uint32_t room = m_end - m_position - adas::kItemHeaderSize;
  // Drops the terminating byte, with 0 kept from wrapping, then cuts at the part's end: length 6
  // with room 3 gives min(5, 3) = 3.
  const uint32_t used = std::min(text_length > 0 ? text_length - 1 : 0, room);
  item.text.assign(reinterpret_cast<const char*>(bytes + adas::kItemHeaderSize), used);
  return item;
}

AdasRecord::AdasRecord(RecordRef ref, std::string text) : m_ref(std::move(ref)), m_text(std::move(text)) {}

uint8_t AdasRecord::Flags() const {
  return m_ref.IsValid() && m_ref.Length() > adas::kFlagsOffset ? m_ref.Record()[adas::kFlagsOffset] : 0;
}

uint32_t AdasRecord::Word() const {
  // Flags answers 0 for an invalid reference, so it has to be tested before the length is read.
  if ((Flags() & adas::kWordValid) == 0 || m_ref.Length() < adas::kWordOffset + 4) return 0;
  return LoadU32(m_ref.Record() + adas::kWordOffset);
}

uint32_t AdasRecord::ValueA() const { return Bits(Word(), 0, 10); }
uint32_t AdasRecord::ValueB() const { return Bits(Word(), 10, 4); }
uint32_t AdasRecord::ValueC() const { return Bits(Word(), 14, 2); }
uint32_t AdasRecord::ValueD() const { return Bits(Word(), 16, 3); }
bool AdasRecord::HasSignedValue() const { return Bits(Word(), 19, 1) != 0; }

int32_t AdasRecord::SignedValue() const {
  if (!HasSignedValue()) return 0;
  // The cast comes before the subtraction so that small values turn negative: a stored 70 gives
  // -30.
  return static_cast<int32_t>(Bits(Word(), 20, 8)) - adas::kSignedBias;
}

std::vector<AdasNote> AdasRecord::Notes() const {
  const uint32_t word = Word();
  // Kind 0 also covers a word that is not valid, since Word answers 0 then.
  if (Bits(word, 28, 2) == 0) return {};
  AdasNote note;
  note.kind = Bits(word, 28, 2);
  note.flag = Bits(word, 30, 1) != 0;
  if (Bits(word, 31, 1) != 0) note.text = m_text;
  return {note};
}

AdasItemIteratorPtr AdasRecord::Items() const {
  uint32_t length = 0;
  if ((Flags() & adas::kHasItems) != 0 && m_ref.Length() >= adas::kVariableOffset) {
    const uint32_t stored = LoadU16(m_ref.Record() + adas::kVariableLengthOffset);
    // The length test above keeps this subtraction from wrapping. A record of 30 bytes with 40
    // stored gives min(40, 16) = 16.
    length = std::min<uint32_t>(stored, m_ref.Length() - adas::kVariableOffset);
  }
  return six::MakeRefCnt<AdasItemIterator>(m_ref, adas::kVariableOffset, length);
}

AdasRecordPtr ReadAdasRecord(const FsxFile& table, SignTables* signs, int32_t id) {
  if (!table.IsOpen()) return {};
  uint8_t key[4];
  StoreU32(key, static_cast<uint32_t>(id));
  RecordRef ref = table.Find({key, sizeof(key)}, false);
  if (!ref.IsValid()) return {};
  std::string text;
  if (signs != nullptr) text = signs->GetSignInfo(signs->SignCodeForCookie(id));
  return six::MakeRefCnt<AdasRecord>(std::move(ref), std::move(text));
}
