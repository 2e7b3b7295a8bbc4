// Shared pieces of the ACSI bodies: the body pair, the fixed 32-byte object
// reference field, owned pointer lists and the value list.
//
// Object reference field: u32 length L, then L bytes of compressed path; L + 4
// is at most 32. A shorter reference copied over a longer one leaves the
// longer one's tail bytes in place (the peer reads L only). A received field
// with L above 28 is refused.
#pragma once

#include <cstdint>

#include "BodyCodec.h"
#include "IDTT_Container.h"
#include "MemIds.h"
#include "TArray.h"
#include "tBinData.h"

namespace IEC61850 {

using Orvanta::Korvelan::Scl::tCompressedPath;

struct SBodyPair {
  std::int32_t m_First = -1;
  std::int32_t m_Second = 0;
};

class CObjectReference {
 public:
  static constexpr int kFieldSize = 32;
  static constexpr std::uint32_t kMaxPathLength = kFieldSize - 4;

  // Copies the path when it holds a buffer that fits; otherwise reports 5127
  // (severity 50) with the path's text and keeps the field: 0 / -1.
  int Set(const tCompressedPath& path);
  // The path held (empty for L == 0).
  tCompressedPath Get() const;
  std::uint32_t GetLength() const;
  bool IsEmpty() const { return GetLength() == 0; }
  const std::uint8_t* GetField() const { return m_Field; }

  void Write(std::uint8_t* buffer, int* position) const { Body::PutBytes(buffer, position, m_Field, kFieldSize); }
  bool Read(Body::CBodyIn& in);

 private:
  std::uint8_t m_Field[kFieldSize] = {};
};

// Writes the body pair (8 bytes).
inline void WriteBodyPair(std::uint8_t* buffer, int* position, const SBodyPair& pair) {
  Body::PutI32(buffer, position, pair.m_First);
  Body::PutI32(buffer, position, pair.m_Second);
}
inline bool ReadBodyPair(Body::CBodyIn& in, SBodyPair& pair) { return in.I32(pair.m_First) && in.I32(pair.m_Second); }

// A list of owned objects over General::TArray (memory consumer COM_ACSI72,
// pool FixedBlock_C); the destructor deletes every element.
template <typename T>
class TOwnedList {
 public:
  explicit TOwnedList(std::uint32_t growStep = 5) : m_Array(0, growStep, MemConsumer::COM_ACSI72, MemPool::FixedBlock_C) {}
  ~TOwnedList() { DeleteAll(); }
  TOwnedList(const TOwnedList&) = delete;
  TOwnedList& operator=(const TOwnedList&) = delete;

  std::uint32_t GetCount() const { return m_Array.GetCount(); }
  // Takes ownership; false (the caller keeps the object) when the array cannot grow.
  bool Add(T* object) { return object != nullptr && m_Array.Add(object); }
  T* Get(std::uint32_t index) const { return index < m_Array.GetCount() ? m_Array.GetData()[index] : nullptr; }
  // Gives the object up without deleting it.
  T* Take(std::uint32_t index) {
    T* object = Get(index);
    if (object != nullptr) m_Array.RemoveAtPos(index);
    return object;
  }
  void DeleteAll() {
    for (std::uint32_t i = 0; i < m_Array.GetCount(); ++i) delete m_Array.GetData()[i];
    m_Array.Clear();
  }
  General::TArray<T*>& GetArray() { return m_Array; }

 private:
  General::TArray<T*> m_Array;
};

using CValueList = TOwnedList<FirmwareBase::IDTT_Container>;

// Bytes the container's wire form takes: 39 + path block + value + 4 per element.
std::uint32_t ContainerWireSize(const FirmwareBase::IDTT_Container& value);
// Writes one value; -1 (position unchanged) when it cannot be serialised.
int WriteContainer(std::uint8_t* buffer, int* position, const FirmwareBase::IDTT_Container& value);
// Reads one value within the reader's end; null when it does not read.
FirmwareBase::IDTT_Container* ReadContainer(Body::CBodyIn& in);

// Sum of the wire sizes of a value list.
std::uint32_t ValueListSize(const CValueList& values);
// Writes count and values; a value that fails is taken back (position to its
// start) and stops the list; the count is patched with the values written:
// 0 when all were written.
int WriteValueList(std::uint8_t* buffer, int* position, CValueList& values, bool stopAtFailure);
// Deletes the list's values, then reads count and that many values; a value
// that does not read ends with -1, the values read so far stay.
int ReadValueList(Body::CBodyIn& in, CValueList& values);

// Reads a body's leading u32 total length (it counts itself) and narrows the
// reader to it: the length must hold at least `minimum` bytes and lie within
// what was received.
bool ReadTotalLength(Body::CBodyIn& in, int minimum);

}  // namespace IEC61850
