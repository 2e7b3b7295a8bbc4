#include "CStartupMsg.h"

#include <algorithm>
#include <cstring>

#include "CallError.h"
#include "MemMgmt.h"

namespace KOR_COM::ModBase {

using ComMessages::CMsgReader;
using ComMessages::CMsgWriter;

void CStartupMsg::Write(CMsgWriter& writer) const {
  writer.WriteU16(m_Type);
  writer.WriteU16(m_Length);
  WriteBody(writer);
}

bool CStartupMsg::Read(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size < m_Size) {
    ClearBody();
    m_Type = 0;
    m_Length = 0;
    return false;
  }
  CMsgReader reader(data, m_Size);
  reader.ReadU16(m_Type);
  reader.ReadU16(m_Length);
  ReadBody(reader);
  return reader.Ok();
}

std::string CStartupMsg::TextOf(const TText& field) {
  const auto end = std::find(field.begin(), field.end(), '\0');
  return std::string(field.begin(), end);
}

void CStartupMsg::SetText(TText& field, const char* text, long length) {
  field.fill('\0');
  if (text == nullptr) return;
  const std::size_t n = length < 0 ? ::strnlen(text, kTextSize) : std::min<std::size_t>(length, kTextSize);
  std::memcpy(field.data(), text, n);
}

void CStartupMsg::WriteText(CMsgWriter& writer, const TText& field) {
  for (char c : field) writer.WriteU8(static_cast<std::uint8_t>(c));
}

void CStartupMsg::ReadText(CMsgReader& reader, TText& field) {
  for (char& c : field) {
    std::uint8_t b = 0;
    reader.ReadU8(b);
    c = static_cast<char>(b);
  }
}

std::uint8_t CStartupMsgRegReq::LocationCode(int location) {
  return location >= 0 && location <= 3 ? static_cast<std::uint8_t>(location + 1) : 0;
}

void CStartupMsgRegReq::WriteBody(CMsgWriter& writer) const {
  WriteText(writer, m_PcbType);
  WriteText(writer, m_Cnum);
  WriteText(writer, m_Bfnum);
  writer.WriteU8(m_LocationCode);
  // The second FPGA part goes before the first.
  writer.WriteU32(m_FpgaPart2);
  writer.WriteU32(m_FpgaPart1);
  writer.WriteU32(m_FpgaPart3);
  writer.WriteU32(m_FpgaPart4);
  writer.WriteU8(m_ReleaseMinor);
  writer.WriteU8(m_ReleaseMajor);
}

void CStartupMsgRegReq::ReadBody(CMsgReader& reader) {
  ReadText(reader, m_PcbType);
  ReadText(reader, m_Cnum);
  ReadText(reader, m_Bfnum);
  reader.ReadU8(m_LocationCode);
  reader.ReadU32(m_FpgaPart2);
  reader.ReadU32(m_FpgaPart1);
  reader.ReadU32(m_FpgaPart3);
  reader.ReadU32(m_FpgaPart4);
  reader.ReadU8(m_ReleaseMinor);
  reader.ReadU8(m_ReleaseMajor);
}

void CStartupMsgRegReply::WriteBody(CMsgWriter& writer) const {
  writer.WriteU32(m_DeviceMode);
  writer.WriteU32(m_ModeParameter1);
  writer.WriteU32(m_ModeParameter2);
  writer.WriteU32(m_Flag);
}

void CStartupMsgRegReply::ReadBody(CMsgReader& reader) {
  reader.ReadU32(m_DeviceMode);
  reader.ReadU32(m_ModeParameter1);
  reader.ReadU32(m_ModeParameter2);
  reader.ReadU32(m_Flag);
}

void CStartupMsgApp::WriteBody(CMsgWriter& writer) const {
  WriteText(writer, m_Name);
  WriteText(writer, m_Version);
  writer.WriteU16(m_Value1);
  writer.WriteU16(m_Value2);
  writer.WriteU8(m_Value3);
}

void CStartupMsgApp::ReadBody(CMsgReader& reader) {
  ReadText(reader, m_Name);
  ReadText(reader, m_Version);
  reader.ReadU16(m_Value1);
  reader.ReadU16(m_Value2);
  reader.ReadU8(m_Value3);
}

void CStartupMsgDeviceMode::WriteBody(CMsgWriter& writer) const {
  writer.WriteU32(m_DeviceMode);
  writer.WriteU32(m_ModeParameter1);
  writer.WriteU32(m_ModeParameter2);
}

void CStartupMsgDeviceMode::ReadBody(CMsgReader& reader) {
  reader.ReadU32(m_DeviceMode);
  reader.ReadU32(m_ModeParameter1);
  reader.ReadU32(m_ModeParameter2);
}

CStartupMsg* CStartupMsgFactory::Create(const std::uint8_t* data, std::size_t size) {
  std::uint16_t type = 0;
  CMsgReader reader(data, data != nullptr ? size : 0);
  if (!reader.ReadU16(type)) {
    CallError(1518, 0, 100, "CStartupMsgFactory: unknown message type received");
    return nullptr;
  }
  constexpr std::uint8_t consumer = MemConsumer::COM_BASE;
  constexpr std::uint8_t pool = MemPool::Common_C;
  CStartupMsg* message = nullptr;
  switch (type) {
    case CStartupMsg::kAcknowledge: message = new (consumer, pool) CStartupMsg; break;
    case CStartupMsg::kRegistrationRequest: message = new (consumer, pool) CStartupMsgRegReq; break;
    case CStartupMsg::kRegistrationReply: message = new (consumer, pool) CStartupMsgRegReply; break;
    case CStartupMsg::kStateRequest:
    case CStartupMsg::kStateReply: message = new (consumer, pool) CStartupMsgState(type); break;
    case CStartupMsg::kApp: message = new (consumer, pool) CStartupMsgApp; break;
    case CStartupMsg::kDeviceMode: message = new (consumer, pool) CStartupMsgDeviceMode; break;
    default:
      CallError(1518, 0, 100, "CStartupMsgFactory: unknown message type received");
      return nullptr;
  }
  if (message == nullptr) {
    CallError(1517, 0, 100, "CStartupMsgFactory: message create failed");
    return nullptr;
  }
  // A datagram too short for its type is reported; its message reads as type
  // 0, which every receiver ignores.
  if (!message->Read(data, size)) {
    CallError(1519, 0, 100, "CStartupMsgFactory: datagram of %u bytes too short for message type %u",
              static_cast<unsigned>(size), static_cast<unsigned>(type));
  }
  return message;
}

}  // namespace KOR_COM::ModBase
