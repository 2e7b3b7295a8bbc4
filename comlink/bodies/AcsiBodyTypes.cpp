#include "AcsiBodyTypes.h"

#include <cstring>

#include "CDTT_ValueContainer.h"
#include "CNumIdPath.h"
#include "CallError.h"

namespace IEC61850 {

using FirmwareBase::IDTT_Container;

int CObjectReference::Set(const tCompressedPath& path) {
  if (path.IsEmpty() || path.GetLength() > kMaxPathLength) {
    const std::string text = Orvanta::Korvelan::Scl::CNumIdPath(path).ToString();
    CallError(5127, 0, 50, "Max length for path expression exceeded: %s", text.c_str());
    return -1;
  }
  std::memcpy(m_Field, path.GetBuffer(), path.GetTotalSize());
  return 0;
}

std::uint32_t CObjectReference::GetLength() const {
  return std::uint32_t{m_Field[0]} | (std::uint32_t{m_Field[1]} << 8) | (std::uint32_t{m_Field[2]} << 16) |
         (std::uint32_t{m_Field[3]} << 24);
}

tCompressedPath CObjectReference::Get() const {
  tCompressedPath path;
  const std::uint32_t length = GetLength();
  if (length != 0 && length <= kMaxPathLength) path.Set(length, m_Field + 4);
  return path;
}

bool CObjectReference::Read(Body::CBodyIn& in) {
  std::uint8_t field[kFieldSize];
  if (!in.Has(kFieldSize)) return false;
  const int start = in.Position();
  in.Bytes(field, kFieldSize);
  const std::uint32_t length = std::uint32_t{field[0]} | (std::uint32_t{field[1]} << 8) |
                               (std::uint32_t{field[2]} << 16) | (std::uint32_t{field[3]} << 24);
  if (length > kMaxPathLength) {
    in.Rewind(start);
    return false;
  }
  std::memcpy(m_Field, field, kFieldSize);
  return true;
}

std::uint32_t ContainerWireSize(const IDTT_Container& value) {
  std::uint32_t pathSize = 0;
  std::uint32_t valueSize = 0;
  std::uint8_t elements = 0;
  value.GetPathSize(pathSize);
  value.GetSize(valueSize);
  value.GetElementCount(elements);
  return 39u + pathSize + valueSize + 4u * elements;
}

int WriteContainer(std::uint8_t* buffer, int* position, const IDTT_Container& value) {
  return value.WriteToBuffer(&buffer, position);
}

IDTT_Container* ReadContainer(Body::CBodyIn& in) {
  if (!in.Valid()) return nullptr;
  int position = in.Position();
  IDTT_Container* value =
      FirmwareBase::CreateDttContainerFromBuffer(in.Buffer(), static_cast<std::size_t>(in.End()), &position);
  if (value != nullptr) in.Skip(position - in.Position());
  return value;
}

std::uint32_t ValueListSize(const CValueList& values) {
  std::uint32_t size = 0;
  for (std::uint32_t i = 0; i < values.GetCount(); ++i) {
    if (const IDTT_Container* v = values.Get(i)) size += ContainerWireSize(*v);
  }
  return size;
}

int WriteValueList(std::uint8_t* buffer, int* position, CValueList& values, bool stopAtFailure) {
  const int countAt = *position;
  Body::PutU32(buffer, position, values.GetCount());
  int result = 0;
  std::uint32_t written = 0;
  for (std::uint32_t i = 0; i < values.GetCount(); ++i) {
    const int start = *position;
    const IDTT_Container* v = values.Get(i);
    if (v == nullptr || WriteContainer(buffer, position, *v) != 0) {
      *position = start;
      result = -1;
      if (stopAtFailure) break;
      continue;
    }
    ++written;
  }
  if (stopAtFailure) {
    int at = countAt;
    Body::PutU32(buffer, &at, written);
  }
  return result;
}

int ReadValueList(Body::CBodyIn& in, CValueList& values) {
  std::uint32_t count = 0;
  if (!in.U32(count)) return -1;
  values.DeleteAll();
  for (std::uint32_t i = 0; i < count; ++i) {
    IDTT_Container* v = ReadContainer(in);
    if (v == nullptr) return -1;
    if (!values.Add(v)) {
      delete v;
      return -1;
    }
  }
  return 0;
}

bool ReadTotalLength(Body::CBodyIn& in, int minimum) {
  const int start = in.Position();
  std::uint32_t length = 0;
  if (!in.U32(length)) return false;
  if (length < static_cast<std::uint32_t>(minimum) || length > static_cast<std::uint32_t>(in.End() - start) ||
      !in.LimitTo(start + static_cast<int>(length))) {
    in.Rewind(start);
    return false;
  }
  return true;
}

}  // namespace IEC61850
