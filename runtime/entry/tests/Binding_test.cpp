// Binding of the system calls by name, the process entry and the time base.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InProcessHost.h"
#include "ModuleEntry.h"
#include "Platform.h"
#include "VhxServices.h"

namespace {
using Platform::SHostSyscallRecord;
using Platform::Word;

Word MarkA(const Word*) { return 1; }
Word MarkB(const Word*) { return 2; }

// A host table of every slot name, with entries of our choosing.
std::vector<SHostSyscallRecord> FullTable(Platform::SlotEntry entry) {
  std::vector<SHostSyscallRecord> table;
  for (const auto& slot : Platform::kSlotTable) table.push_back({0, slot.name, entry});
  return table;
}

class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override { Platform::UnbindAllSlots(); }
  void TearDown() override { Host::BindInProcess(); }
};

TEST_F(BindingTest, BindsEveryNameOfACompleteTable) {
  auto table = FullTable(&MarkA);
  table.insert(table.begin(), {0, "someOtherCall", &MarkB});  // unknown records are ignored
  EXPECT_EQ(ModuleEntry::BindSystemCalls(table.data(), table.size()), 0);
  EXPECT_TRUE(Platform::AllSlotsBound());
}

TEST_F(BindingTest, TableWithoutErrnoGetFails) {
  auto table = FullTable(&MarkA);
  table.pop_back();  // "errnoGet" is the last name
  EXPECT_EQ(ModuleEntry::BindSystemCalls(table.data(), table.size()), -1);
  EXPECT_EQ(Platform::GetSlot(Platform::SlotIndex(Platform::ESlot::ErrnoGet)), nullptr);
}

TEST_F(BindingTest, NameTwiceBindsTheFirst) {
  auto table = FullTable(&MarkA);
  auto second = FullTable(&MarkB);
  table.insert(table.end(), second.begin(), second.end());
  ASSERT_EQ(ModuleEntry::BindSystemCalls(table.data(), table.size()), 0);
  for (const auto& slot : Platform::kSlotTable) EXPECT_EQ(Platform::GetSlot(slot.index), &MarkA) << slot.name;
}

TEST_F(BindingTest, NameDifferingOnlyInCaseDoesNotBindAndLaterSlotsStayEmpty) {
  auto table = FullTable(&MarkA);
  for (auto& r : table) {
    if (std::string(r.name) == "tickGet") r.name = "TickGet";
  }
  EXPECT_EQ(ModuleEntry::BindSystemCalls(table.data(), table.size()), -1);
  EXPECT_EQ(Platform::GetSlot(Platform::SlotIndex(Platform::ESlot::TickGet)), nullptr);
  EXPECT_EQ(Platform::GetSlot(Platform::SlotIndex(Platform::ESlot::SemOpen)), nullptr) << "binding stops there";
  EXPECT_EQ(Platform::GetSlot(Platform::SlotIndex(Platform::ESlot::SdCreate)), &MarkA) << "earlier ones stay";
}

TEST_F(BindingTest, PreMainKeepsTheOptionStringAndRefusesANullTable) {
  const std::string longOption(2000, 'x');
  EXPECT_EQ(pre_main(longOption.c_str(), nullptr), -1);
  EXPECT_EQ(std::string(ModuleEntry::OptionBuffer()), std::string(1023, 'x'));
  EXPECT_EQ(Platform::GetSlot(0), nullptr);
}

TEST_F(BindingTest, ModuleMainAfterAFailedBindingDoesNotStart) {
  auto table = FullTable(&MarkA);
  table.pop_back();
  Platform::SHostSyscallTable host{table.data(), table.size()};
  ASSERT_EQ(pre_main("", &host), -1);
  char arg0[] = "daru";
  char* argv[] = {arg0, nullptr};
  char* envp[] = {nullptr};
  Platform::SModuleArguments args{1, argv, envp, nullptr, 0};
  EXPECT_EQ(module_main(&args), -1);
  EXPECT_EQ(module_main(nullptr), -1);
  EXPECT_EQ(exit_module(), 0);
}

TEST(OptionValuesTest, DebugFileSwitchFollowsTheFirstCharacter) {
  struct {
    const char* options;
    int on;
  } cases[] = {{"DEBUGFILE=1", 1}, {"A=2;DEBUGFILE=yes", 1}, {"DEBUGFILE=0", 0},
               {"DEBUGFILE=0x1", 0}, {"OTHER=1", 0},         {"", 0},
               {"DEBUGFILE=1", 1},   {"DEBUGFILE", 1}};  // present, first character not "0"
  for (const auto& c : cases) {
    // The option string as the host hands it over, read as the process start reads it.
    pre_main(c.options, nullptr);
    ModuleEntry::ReadHostOptions();
    EXPECT_EQ(ModuleEntry::DebugFileSwitch(), c.on) << c.options;
  }
  // Beyond the 1023 characters the buffer keeps, the option is not seen.
  std::string late(1020, 'x');
  late += ";DEBUGFILE=1";
  pre_main(late.c_str(), nullptr);
  ModuleEntry::ReadHostOptions();
  EXPECT_EQ(ModuleEntry::DebugFileSwitch(), 0);
}

std::uint64_t g_FakeCounter = 0;
std::uint64_t FakeCounter() { return g_FakeCounter; }

TEST(TimeBaseTest, ScalesATenMegahertzCounter) {
  ModuleEntry::SetPerformanceCounterForTest(&FakeCounter, 10000000);
  g_FakeCounter = 3000;
  EXPECT_EQ(ModuleEntry::GetTimeBase(), 20001u) << "the first call scales the counter, it is not 0";
  g_FakeCounter = 3001;
  EXPECT_EQ(ModuleEntry::GetTimeBase(), 20007u);  // 6.667 per counter step
  g_FakeCounter = 10000000;
  EXPECT_EQ(ModuleEntry::GetTimeBase(), 66670000u);
}

}  // namespace
