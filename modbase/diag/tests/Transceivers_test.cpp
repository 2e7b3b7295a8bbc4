// The fibre-optic transceiver folders of the module diagnosis, the formatted
// float variables, the task "tComDiag", and the SFP read-out over the host's
// I2C buses, whose slaves the board description gives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CDiagVarFloatFormat.h"
#include "CKernel.h"
#include "CModBaseDiag.h"
#include "CModuleModelTable.h"
#include "CTaskController.h"
#include "STaskParameter.h"
#include "InProcessHost.h"
#include "i2cIf.h"

using namespace KOR_COM::ModBase;

namespace {
Host::CKernel& Kernel() {
  Host::CKernel& kernel = Host::BindInProcess(Host::SHostSettings::ForTests());
  static const bool tasks = General::CTaskController::GetInstance()->Init(General::kTaskTable,
                                                                          General::kTaskTableRows, 4096, 0x16000) == 0;
  (void)tasks;
  return kernel;
}

std::string Text(const char* path, const char* name) {
  char text[64] = {};
  return ServiceSystem::GetRootFolder()->GetVarText(path, name, text, sizeof text) ? text : "<none>";
}
}  // namespace

TEST(Transceivers, CountFollowsThePortTypeOfTheSlotKind) {
  int oneFibre = -1, twoFibres = -1;
  for (int kind = 0; kind < CModuleModelTable::kRows; ++kind) {
    const SModuleModel* row = CModuleModelTable::Row(kind);
    ASSERT_NE(row, nullptr);
    if (row->portType == SModuleModel::kOneFibre && oneFibre < 0) oneFibre = kind;
    if (row->portType == SModuleModel::kTwoFibres && twoFibres < 0) twoFibres = kind;
  }
  ASSERT_GE(oneFibre, 0);
  ASSERT_GE(twoFibres, 0);
  EXPECT_EQ(CModuleModelTable::TransceiverCount(oneFibre), 1);
  EXPECT_EQ(CModuleModelTable::TransceiverCount(twoFibres), 2);
  EXPECT_EQ(CModuleModelTable::TransceiverCount(2), 2);  // the optical on-board Ethernet
  EXPECT_EQ(CModuleModelTable::TransceiverCount(1), 0);
  EXPECT_EQ(CModuleModelTable::TransceiverCount(23), 0);
  EXPECT_EQ(CModuleModelTable::Row(-1), nullptr);
}

TEST(Transceivers, FoldersShowThePresetsAndTheTaskRuns) {
  Kernel();
  CModBaseDiag& diag = CModBaseDiag::GetInstance();
  std::uint16_t medium = 0;
  ASSERT_TRUE(diag.Build("SIM-PCB", 0x1fff, 2, 2));
  ASSERT_TRUE(diag.GetPortMedium(medium));
  EXPECT_EQ(medium, SModuleModel::kEthernet);
  for (const char* folder : {"Base.Fiber Optic0", "Base.Fiber Optic1"}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(Text(folder, "Identifier"), "SFP");
    EXPECT_EQ(Text(folder, "Vendor"), "FINISAR CORP.");
    EXPECT_EQ(Text(folder, "Encoding"), "4B5B");
    EXPECT_EQ(Text(folder, "Vendor PN"), "FTLF1217P2BTL");
    EXPECT_EQ(Text(folder, "Vendor Rev"), "A");
    EXPECT_EQ(Text(folder, "Temperatur"), "28.23");
    EXPECT_EQ(Text(folder, "Voltage"), "3.14");
    EXPECT_EQ(Text(folder, "RX Power"), "0.00");
    EXPECT_EQ(Text(folder, "TX Power"), "28.30");
    EXPECT_EQ(Text(folder, "TX Current"), "26460.00");
  }
  ASSERT_NE(diag.GetTransceiver(1), nullptr);
  EXPECT_TRUE(diag.GetTransceiver(1)->IsComplete());
  EXPECT_EQ(Text("Base", "Boot Cycles"), "2");
  diag.Print();

  ASSERT_TRUE(diag.StartTask());
  EXPECT_TRUE(diag.StartTask());  // once
  EXPECT_EQ(diag.GetState(), General::CTask::kRunning);
  EXPECT_STREQ(diag.GetName(), "tComDiag");
}

TEST(Transceivers, FloatVariableKeepsItsTextInsideTheBuffer) {
  Kernel();
  ServiceSystem::CWatchAgent* folder = ServiceSystem::GetRootFolder()->GetFolderWithOwner("FloatTest", 0, true);
  ASSERT_NE(folder, nullptr);
  CDiagVarFloatFormat value(folder, "Value", 0xFFFF, 0);
  value.SetValue(1234.5678f);
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  ASSERT_TRUE(value.ToText(buffer, 5));
  EXPECT_STREQ(buffer, "1234");
  EXPECT_EQ(buffer[5], 'x');
  value.SetFormat(nullptr);  // keeps "%.2f"
  ASSERT_TRUE(value.ToText(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "1234.57");
  value.SetFormat("%.0f");
  ASSERT_TRUE(value.ToText(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "1235");
  EXPECT_FALSE(value.ToText(buffer, 0));
}

// Transceiver 0 as SFF-8472 lays it out: page A0h at 0x50, A2h at 0x51,
// behind channel 0 of "/I2C_1"; written here byte by byte.
TEST(Transceivers, SfpValuesAreReadFromTheBus) {
  Host::CKernel& kernel = Kernel();
  kernel.ReadBoardDescription(
      "i2c.1.0.0x50 = hex:03\n"                                                   // identifier SFP
      "i2c.1.0.0x50.11 = hex:02\n"                                                // encoding 4B5B
      "i2c.1.0.0x50.20 = text:ACME OPTICS CORP\n"                                 // vendor name, 16 characters
      "i2c.1.0.0x50.56 = hex:41 20 20 20\n"                                       // vendor rev "A   "
      "i2c.1.0.0x51.56 = hex:3F C0 00 00\n"                                       // RX power 4: 1.5
      "i2c.1.0.0x51.86 = hex:FF 38\n"                                             // temperature offset -200
      "i2c.1.0.0x51.96 = hex:E7 80 80 00 00 64\n"                                 // -24.5 C, voltage 32768, current 100
      "i2c.1.0.0x51.84 = hex:01 80\n"                                             // temperature slope 1.5
      "i2c.1.0.0x51.5000 = hex:00\n",                                             // beyond the memory: ignored
      "test");
  char text[32];
  float value = 0;
  struct SCase {
    int id;
    const char* text;
    float value;
  };
  for (const SCase& c : {SCase{I2c::IDENTIFIER, "SFP", 3}, SCase{I2c::ENCODING, "4B5B", 2},
                         SCase{I2c::VENDOR_NAME, "ACME OPTICS CORP", 0}, SCase{I2c::VENDOR_REV, "A   ", 0},
                         SCase{I2c::RXPWR4, "1.500000", 1.5f}, SCase{I2c::TEMPERATURE_OFFSET, "-200.000000", -200},
                         SCase{I2c::TEMPERATURE, "-24.500000", -24.5f}, SCase{I2c::TEMPERATURE_SLOPE, "1.500000", 1.5f},
                         SCase{I2c::VOLTAGE, "32768.000000", 32768}, SCase{I2c::CURRENT, "100.000000", 100}}) {
    SCOPED_TRACE(I2c::ValueName(c.id));
    ASSERT_EQ(I2c::ReadValue(0, c.id, text, sizeof text, value, c.id == I2c::TEMPERATURE), 0);
    EXPECT_STREQ(text, c.text);
    EXPECT_FLOAT_EQ(value, c.value);
  }
  // An unknown code is shown as its number.
  std::uint8_t code = 9;
  ASSERT_EQ(I2c::Transfer(0, 11, &code, 1, true), 0);
  ASSERT_EQ(I2c::ReadValue(0, I2c::ENCODING, text, sizeof text, value), 0);
  EXPECT_STREQ(text, "0x09");

  // Refused before the bus is asked.
  EXPECT_EQ(I2c::ReadValue(0, I2c::kValueIdCount, text, sizeof text, value), 5);
  EXPECT_EQ(I2c::ReadValue(0, I2c::VENDOR_NAME, text, 8, value), 5);   // shorter than the value
  EXPECT_EQ(I2c::ReadValue(2, I2c::IDENTIFIER, text, sizeof text, value), 5);
  EXPECT_EQ(I2c::ReadValue(0, I2c::IDENTIFIER, nullptr, 4, value), 5);
  std::uint8_t bytes[4] = {};
  EXPECT_EQ(I2c::Transfer(6, 0, bytes, 4, false), 5);
  EXPECT_EQ(I2c::Transfer(0, 254, bytes, 4, false), 5);  // beyond the 256 bytes
  EXPECT_EQ(I2c::Transfer(0, 0, nullptr, 4, false), 5);
  // Transceiver 1 is not on the bus.
  EXPECT_EQ(I2c::ReadValue(1, I2c::IDENTIFIER, text, sizeof text, value), 5);

  // 0x50 and 0x51 answer on "/I2C_1", nothing on "/I2C_0".
  EXPECT_EQ(I2c::i2cScan("/I2C_1"), 2);
  EXPECT_EQ(I2c::i2cScan(nullptr), 2);
  EXPECT_EQ(I2c::i2cScan("/I2C_0"), 0);
  kernel.ReadBoardDescription("", "test");
}
