// Start-up protocol messages between the module's start-up client and the
// main board's start-up server (UDP 5656). Every field is written in the
// module's native byte order (little-endian here), packed, field by field:
//
//   offset 0  message type    u16
//   offset 2  message length  u16   the whole message, header included
//
//   type 1 acknowledge            4 bytes, no body
//   type 2 registration request 215 bytes: PCB type, CNUM, BFNUM (64-byte
//          texts at 4, 68, 132), location code u8 at 196, FPGA version parts
//          2, 1, 3, 4 (u32 at 197, 201, 205, 209), board release minor u8 at
//          213, major u8 at 214
//   type 3 registration reply    20 bytes: device mode, mode parameter 1 and
//          2, flag word (u32 at 4, 8, 12, 16)
//   type 4 state request          8 bytes: the module's own state mask (u32)
//   type 5 state reply            8 bytes: the server's state mask (u32)
//   type 6 App                  137 bytes: component name and version
//          (64-byte texts at 4 and 68), value 1 u16 at 132, value 2 u16 at
//          134, value 3 u8 at 136
//   type 7 device-mode request   16 bytes: mode, parameter 1 and 2 (u32)
//
// A 64-byte text field is zero-filled and takes at most 64 bytes of its text;
// a text of 64 bytes or more fills it without an end mark.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "CMsgReader.h"
#include "CMsgWriter.h"

namespace KOR_COM::ModBase {

class CStartupMsg {
 public:
  enum EType : std::uint16_t {
    kAcknowledge = 1,
    kRegistrationRequest = 2,
    kRegistrationReply = 3,
    kStateRequest = 4,
    kStateReply = 5,
    kApp = 6,
    kDeviceMode = 7,
  };
  static constexpr std::size_t kHeaderSize = 4;
  static constexpr std::size_t kTextSize = 64;
  using TText = std::array<char, kTextSize>;

  CStartupMsg() : CStartupMsg(kAcknowledge, kHeaderSize) {}
  virtual ~CStartupMsg() = default;

  std::uint16_t GetType() const { return m_Type; }
  std::uint16_t GetLength() const { return m_Length; }
  // The message's size on the wire (fixed per class).
  std::size_t GetSize() const { return m_Size; }

  // Appends the whole message, header first.
  void Write(ComMessages::CMsgWriter& writer) const;
  // Fills the message from a datagram. A datagram shorter than GetSize()
  // leaves every field 0, the type too, and answers false.
  bool Read(const std::uint8_t* data, std::size_t size);

  // Text of a field: up to its first zero byte, at most 64 characters.
  static std::string TextOf(const TText& field);
  // Zero-fills the field and copies at most 64 bytes of text (length bytes,
  // or up to the end mark when length is -1).
  static void SetText(TText& field, const char* text, long length = -1);

 protected:
  CStartupMsg(std::uint16_t type, std::size_t size)
      : m_Type(type), m_Length(static_cast<std::uint16_t>(size)), m_Size(size) {}
  virtual void WriteBody(ComMessages::CMsgWriter&) const {}
  virtual void ReadBody(ComMessages::CMsgReader&) {}
  virtual void ClearBody() {}
  static void WriteText(ComMessages::CMsgWriter& writer, const TText& field);
  static void ReadText(ComMessages::CMsgReader& reader, TText& field);

 private:
  std::uint16_t m_Type;
  std::uint16_t m_Length;
  std::size_t m_Size;
};

class CStartupMsgRegReq : public CStartupMsg {
 public:
  static constexpr std::size_t kSize = 215;
  CStartupMsgRegReq() : CStartupMsg(kRegistrationRequest, kSize) {}

  TText m_PcbType{};
  TText m_Cnum{};
  TText m_Bfnum{};
  std::uint8_t m_LocationCode = 0;
  std::uint32_t m_FpgaPart1 = 0;
  std::uint32_t m_FpgaPart2 = 0;
  std::uint32_t m_FpgaPart3 = 0;
  std::uint32_t m_FpgaPart4 = 0;
  std::uint8_t m_ReleaseMinor = 0;
  std::uint8_t m_ReleaseMajor = 0;

  // Location code by module location: F 1, E 2, P 3, N 4, any other 0.
  static std::uint8_t LocationCode(int location);

 protected:
  void WriteBody(ComMessages::CMsgWriter& writer) const override;
  void ReadBody(ComMessages::CMsgReader& reader) override;
  void ClearBody() override { *this = CStartupMsgRegReq(); }
};

class CStartupMsgRegReply : public CStartupMsg {
 public:
  static constexpr std::size_t kSize = 20;
  CStartupMsgRegReply() : CStartupMsg(kRegistrationReply, kSize) {}

  std::uint32_t m_DeviceMode = 0;
  std::uint32_t m_ModeParameter1 = 0;
  std::uint32_t m_ModeParameter2 = 0;
  std::uint32_t m_Flag = 0;

 protected:
  void WriteBody(ComMessages::CMsgWriter& writer) const override;
  void ReadBody(ComMessages::CMsgReader& reader) override;
  void ClearBody() override { *this = CStartupMsgRegReply(); }
};

// Type 4 (state request, the module's own mask) or 5 (state reply, the
// server's mask).
class CStartupMsgState : public CStartupMsg {
 public:
  static constexpr std::size_t kSize = 8;
  explicit CStartupMsgState(std::uint16_t type = kStateRequest, std::uint32_t mask = 0)
      : CStartupMsg(type, kSize), m_Mask(mask) {}

  std::uint32_t m_Mask;

 protected:
  void WriteBody(ComMessages::CMsgWriter& writer) const override { writer.WriteU32(m_Mask); }
  void ReadBody(ComMessages::CMsgReader& reader) override { reader.ReadU32(m_Mask); }
  void ClearBody() override { m_Mask = 0; }
};

class CStartupMsgApp : public CStartupMsg {
 public:
  static constexpr std::size_t kSize = 137;
  CStartupMsgApp() : CStartupMsg(kApp, kSize) {}

  TText m_Name{};
  TText m_Version{};
  std::uint16_t m_Value1 = 0;
  std::uint16_t m_Value2 = 0;
  std::uint8_t m_Value3 = 0;

  // Name and version both "EOT": the end of the component list.
  bool IsEndOfList() const { return TextOf(m_Name) == "EOT" && TextOf(m_Version) == "EOT"; }

 protected:
  void WriteBody(ComMessages::CMsgWriter& writer) const override;
  void ReadBody(ComMessages::CMsgReader& reader) override;
  void ClearBody() override { *this = CStartupMsgApp(); }
};

class CStartupMsgDeviceMode : public CStartupMsg {
 public:
  static constexpr std::size_t kSize = 16;
  CStartupMsgDeviceMode() : CStartupMsg(kDeviceMode, kSize) {}

  std::uint32_t m_DeviceMode = 0;
  std::uint32_t m_ModeParameter1 = 0;
  std::uint32_t m_ModeParameter2 = 0;

 protected:
  void WriteBody(ComMessages::CMsgWriter& writer) const override;
  void ReadBody(ComMessages::CMsgReader& reader) override;
  void ClearBody() override { *this = CStartupMsgDeviceMode(); }
};

class CStartupMsgFactory {
 public:
  // The message a datagram holds, owned by the caller (delete it). Null for
  // an unknown type (error 1518) or when memory runs out (error 1517). A
  // datagram too short for its type is reported (error 1519) and gives a
  // message of type 0.
  static CStartupMsg* Create(const std::uint8_t* data, std::size_t size);
};

}  // namespace KOR_COM::ModBase
