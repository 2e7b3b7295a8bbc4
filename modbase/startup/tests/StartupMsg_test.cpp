// Start-up protocol datagrams against bytes written by hand from the
// protocol's layout (little-endian, packed), and the factory's handling of
// unknown and short datagrams.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "CStartupMsg.h"
#include "StartupTestHost.h"

namespace {
using namespace KOR_COM::ModBase;
using Bytes = std::vector<std::uint8_t>;

Bytes Encode(const CStartupMsg& m) {
  ComMessages::CMsgWriter w;
  m.Write(w);
  return w.Bytes();
}

std::unique_ptr<CStartupMsg> Decode(const Bytes& b) {
  return std::unique_ptr<CStartupMsg>(CStartupMsgFactory::Create(b.data(), b.size()));
}

TEST(StartupMsg, ShortMessagesMatchTheirLayout) {
  EXPECT_EQ(Encode(CStartupMsg()), (Bytes{0x01, 0x00, 0x04, 0x00}));
  EXPECT_EQ(Encode(CStartupMsgState(CStartupMsg::kStateRequest, 0x02001FFF)),
            (Bytes{0x04, 0x00, 0x08, 0x00, 0xFF, 0x1F, 0x00, 0x02}));
  EXPECT_EQ(Encode(CStartupMsgState(CStartupMsg::kStateReply, 0x00802009)),
            (Bytes{0x05, 0x00, 0x08, 0x00, 0x09, 0x20, 0x80, 0x00}));
  CStartupMsgRegReply reply;
  reply.m_DeviceMode = 3;
  reply.m_ModeParameter1 = 0x01020304;
  reply.m_ModeParameter2 = 0xA0B0C0D0;
  reply.m_Flag = 1;
  const Bytes replyBytes{0x03, 0x00, 0x14, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 0x03,
                         0x02, 0x01, 0xD0, 0xC0, 0xB0, 0xA0, 0x01, 0x00, 0x00, 0x00};
  EXPECT_EQ(Encode(reply), replyBytes);
  CStartupMsgDeviceMode mode;
  mode.m_DeviceMode = 4;
  mode.m_ModeParameter1 = 7;
  mode.m_ModeParameter2 = 0x100;
  EXPECT_EQ(Encode(mode), (Bytes{0x07, 0x00, 0x10, 0x00, 0x04, 0, 0, 0, 0x07, 0, 0, 0, 0x00, 0x01, 0, 0}));

  auto decoded = Decode(replyBytes);
  ASSERT_NE(decoded, nullptr);
  ASSERT_EQ(decoded->GetType(), CStartupMsg::kRegistrationReply);
  const auto& r = static_cast<const CStartupMsgRegReply&>(*decoded);
  EXPECT_EQ(r.m_DeviceMode, 3u);
  EXPECT_EQ(r.m_ModeParameter1, 0x01020304u);
  EXPECT_EQ(r.m_ModeParameter2, 0xA0B0C0D0u);
  EXPECT_EQ(r.m_Flag, 1u);
}

TEST(StartupMsg, RegistrationRequestIs215BytesWithTheSecondFpgaPartFirst) {
  CStartupMsgRegReq m;
  CStartupMsg::SetText(m.m_PcbType, "SIM-PCB");
  CStartupMsg::SetText(m.m_Cnum, "C123", 4);
  const std::string longText(70, 'B');  // fills the field without an end mark
  CStartupMsg::SetText(m.m_Bfnum, longText.c_str(), static_cast<long>(longText.size()));
  m.m_LocationCode = CStartupMsgRegReq::LocationCode(0);
  m.m_FpgaPart1 = 0x11;
  m.m_FpgaPart2 = 0x22;
  m.m_FpgaPart3 = 0x33;
  m.m_FpgaPart4 = 0x3FF;
  m.m_ReleaseMinor = 0x05;
  m.m_ReleaseMajor = 0x07;

  Bytes expected(215, 0x00);
  expected[0] = 0x02;
  expected[2] = 0xD7;
  std::memcpy(&expected[4], "SIM-PCB", 7);
  std::memcpy(&expected[68], "C123", 4);
  std::memset(&expected[132], 'B', 64);
  expected[196] = 0x01;
  expected[197] = 0x22;  // part 2 at 197
  expected[201] = 0x11;  // part 1 at 201
  expected[205] = 0x33;
  expected[209] = 0xFF;
  expected[210] = 0x03;
  expected[213] = 0x05;
  expected[214] = 0x07;
  EXPECT_EQ(Encode(m), expected);

  auto decoded = Decode(expected);
  ASSERT_NE(decoded, nullptr);
  const auto& r = static_cast<const CStartupMsgRegReq&>(*decoded);
  EXPECT_EQ(CStartupMsg::TextOf(r.m_PcbType), "SIM-PCB");
  EXPECT_EQ(CStartupMsg::TextOf(r.m_Bfnum), std::string(64, 'B'));
  EXPECT_EQ(r.m_FpgaPart1, 0x11u);
  EXPECT_EQ(r.m_FpgaPart2, 0x22u);
  EXPECT_EQ(r.m_ReleaseMajor, 0x07);
}

TEST(StartupMsg, AppMessageCarriesNameVersionAndValues) {
  CStartupMsgApp m;
  CStartupMsg::SetText(m.m_Name, "SNTP");
  CStartupMsg::SetText(m.m_Version, "01.02");
  m.m_Value1 = 0x1234;
  m.m_Value2 = 0x0005;
  m.m_Value3 = 4;
  Bytes expected(137, 0x00);
  expected[0] = 0x06;
  expected[2] = 0x89;
  std::memcpy(&expected[4], "SNTP", 4);
  std::memcpy(&expected[68], "01.02", 5);
  expected[132] = 0x34;
  expected[133] = 0x12;
  expected[134] = 0x05;
  expected[136] = 0x04;
  EXPECT_EQ(Encode(m), expected);
  EXPECT_FALSE(m.IsEndOfList());
  CStartupMsg::SetText(m.m_Name, "EOT");
  CStartupMsg::SetText(m.m_Version, "EOT");
  EXPECT_TRUE(m.IsEndOfList());
}

TEST(StartupMsg, LocationCodeByModuleLocation) {
  const int codes[] = {1, 2, 3, 4, 0, 0, 0};
  for (int location = 0; location <= 6; ++location) {
    EXPECT_EQ(CStartupMsgRegReq::LocationCode(location), codes[location]) << "location " << location;
  }
  EXPECT_EQ(CStartupMsgRegReq::LocationCode(-1), 0);
}

TEST(StartupMsg, FactoryDropsUnknownAndReadsShortDatagramsAsTypeZero) {
  StartupTest::CErrorCapture errors;
  EXPECT_EQ(Decode(Bytes{0x09, 0x00, 0x04, 0x00}), nullptr) << "unknown type";
  EXPECT_EQ(Decode(Bytes{0x05}), nullptr) << "no header";
  EXPECT_EQ(Decode(Bytes{}), nullptr);
  auto shortReply = Decode(Bytes{0x05, 0x00, 0x08, 0x00, 0x01, 0x20, 0x00});
  ASSERT_NE(shortReply, nullptr);
  EXPECT_EQ(shortReply->GetType(), 0) << "a short datagram is ignored by every receiver";
  EXPECT_EQ(errors.Count("CStartupMsgFactory: datagram of 7 bytes too short for message type 5"), 1);
  EXPECT_EQ(errors.Count("CStartupMsgFactory: unknown message type received"), 3);
  EXPECT_EQ(static_cast<const CStartupMsgState&>(*shortReply).m_Mask, 0u);
  auto longer = Decode(Bytes{0x05, 0x00, 0x08, 0x00, 0x01, 0x20, 0x00, 0x00, 0xEE, 0xEE});
  ASSERT_NE(longer, nullptr);
  EXPECT_EQ(longer->GetType(), CStartupMsg::kStateReply);
  EXPECT_EQ(static_cast<const CStartupMsgState&>(*longer).m_Mask, 0x2001u);
}

}  // namespace
