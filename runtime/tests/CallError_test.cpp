#include "CallError.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "CErrorRecord.h"
#include "Task.h"
#include "TestSupport.h"

namespace {

struct SSink : General::IErrorSink {
  void ReportError(int errorId, int response, int severity, int taskId, const char* moduleName,
                   const char* taskName, const char* message) override {
    ++calls;
    lastId = errorId;
    lastResponse = response;
    lastSeverity = severity;
    lastTaskId = taskId;
    lastModule = moduleName;
    lastTask = taskName;
    lastMessage = message;
    if (nested) CallError(9999, 0, 100, "from the sink");
  }
  int calls = 0, lastId = 0, lastResponse = -1, lastSeverity = 0, lastTaskId = 0;
  std::string lastModule, lastTask, lastMessage;
  bool nested = false;
};

class CallErrorTest : public ::testing::Test {
 protected:
  CallErrorTest() { General::SetErrorSink(&sink); }
  ~CallErrorTest() override { General::SetErrorSink(nullptr); }
  RuntimeTest::CCapturedOutput out;
  SSink sink;
};

}  // namespace

TEST_F(CallErrorTest, WritesExactHeaderAndMessageLinesAndFeedsTheSink) {
  CallError(1234, 0, 100, "value %d", 5);
  auto lines = out.Lines();
  ASSERT_EQ(lines.size(), 2u);
  // CallError(DARU): ErrID[1234], Time[YYYY-MM-DD hh:mm:ss.nnnnnnnnn +00:00], <task>(<id>), Response[0], Severity[100]
  const std::string prefix = "CallError|CallError(DARU): ErrID[1234], Time[";
  ASSERT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
  std::string rest = lines[0].substr(prefix.size());
  ASSERT_GE(rest.size(), 38u);
  EXPECT_EQ(rest.substr(29, 9), " +00:00],");
  EXPECT_EQ(rest[4], '-');
  EXPECT_EQ(rest[19], '.');
  std::string tail = rest.substr(39);
  const std::string end = ", Response[0], Severity[100]";
  ASSERT_GE(tail.size(), end.size());
  EXPECT_EQ(tail.substr(tail.size() - end.size()), end);
  std::string who = tail.substr(0, tail.size() - end.size());  // task(id)
  std::size_t open = who.rfind('(');
  ASSERT_NE(open, std::string::npos);
  EXPECT_EQ(lines[1], "CallError| ErrorMsg: value 5");
  EXPECT_EQ(sink.calls, 1);
  EXPECT_EQ(sink.lastId, 1234);
  EXPECT_EQ(sink.lastMessage, "value 5");
  EXPECT_EQ(sink.lastModule, "DARU");
  EXPECT_EQ(who.substr(0, open), sink.lastTask);
  EXPECT_EQ(std::stoi(who.substr(open + 1)), sink.lastTaskId);
  ASSERT_EQ(out.Console().size(), 1u);
  EXPECT_NE(out.Console()[0].find("ErrID[1234]"), std::string::npos);
  EXPECT_NE(out.Console()[0].find("Msg[value 5]\r\n"), std::string::npos);
}

TEST_F(CallErrorTest, LongMessageIsCutTo511AndNullFormatIsEmpty) {
  std::string longText(600, 'm');
  CallError(1, 1, 200, "%s", longText.c_str());
  EXPECT_EQ(sink.lastMessage.size(), 511u);
  EXPECT_EQ(out.Lines()[1], "CallError| ErrorMsg: " + std::string(511, 'm'));
  CallError(2, 0, 100, nullptr);
  EXPECT_EQ(sink.lastMessage, "");
}

TEST_F(CallErrorTest, ReportFromTheSinkIsDroppedAndTheFirstCompletes) {
  sink.nested = true;
  CallError(77, 0, 100, "outer");
  EXPECT_EQ(sink.calls, 1);
  EXPECT_EQ(sink.lastId, 77);
  EXPECT_EQ(out.CountMessages("from the sink"), 0);
}

TEST_F(CallErrorTest, ConsoleCopyFollowsItsSwitch) {
  General::g_CallErrorConsoleCopy = 0;
  CallError(3, 0, 100, "quiet");
  General::g_CallErrorConsoleCopy = 1;
  EXPECT_TRUE(out.Console().empty());
  EXPECT_EQ(out.CountMessages("quiet"), 1);
}

TEST_F(CallErrorTest, NamedTaskIsReportedByName) {
  struct SArgs {
    static void Entry(void*) { CallError(42, 0, 100, "in task"); }
  };
  Platform::TASK_ID id = Platform::taskSpawn("tReporter", 100, 0, 16384, &SArgs::Entry, nullptr);
  ASSERT_NE(id, Platform::TASK_ID_ERROR);
  for (int i = 0; i < 200 && out.CountMessages("in task") == 0; ++i) Platform::taskDelay(1);
  EXPECT_EQ(sink.lastTask, "tReporter");
  EXPECT_EQ(sink.lastTaskId, static_cast<int>(id));
}

TEST_F(CallErrorTest, ConcurrentReportsEachWriteTheirPair) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) CallError(100 + t, 0, 100, "t%d n%d", t, i);
    });
  }
  for (auto& th : threads) th.join();
  auto lines = out.Lines();
  ASSERT_EQ(lines.size(), 400u);
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    // Every header is directly followed by its own message.
    std::size_t at = lines[i].find("ErrID[");
    ASSERT_NE(at, std::string::npos);
    int id = std::stoi(lines[i].substr(at + 6));
    EXPECT_EQ(lines[i + 1].rfind("CallError| ErrorMsg: t" + std::to_string(id - 100) + " ", 0), 0u) << lines[i + 1];
  }
}

TEST_F(CallErrorTest, AssertReportCarriesExpressionAndPosition) {
  EXPECT_EQ(AssertReport(nullptr, "f", "g", 1), 0);
  EXPECT_TRUE(out.Lines().empty());
  AssertReport("p != 0", nullptr, nullptr, 17);
  EXPECT_EQ(sink.lastId, 5257);
  EXPECT_EQ(sink.lastMessage, "Assertion failed: \"p != 0\" (line 17 in \"\", )");
}

TEST(CErrorRecord, WireFormIsByteExact) {
  CErrorRecord r(1234, 1, 200, "msg", 77, nullptr, "tTask", 0x11223344u, 0x55667788u);
  std::uint8_t wire[CErrorRecord::kWireSize];
  r.Serialize(wire);
  EXPECT_EQ(wire[0], 4);
  EXPECT_EQ(wire[4] | wire[5] << 8, 1234);
  EXPECT_EQ(wire[8], 200);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(wire + 12)), "msg");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(wire + 524)), "tTask");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(wire + 556)), "DARU");
  EXPECT_EQ(wire[588], 1);
  EXPECT_EQ(wire[592], 0x44);
  EXPECT_EQ(wire[599], 0x55);
  EXPECT_EQ(wire[600], 77);
  CErrorRecord back;
  EXPECT_FALSE(back.Deserialize(wire, 603));
  ASSERT_TRUE(back.Deserialize(wire, sizeof(wire)));
  EXPECT_EQ(back.GetTime().GetValue(), 0x5566778811223344ull);
  EXPECT_STREQ(back.GetTaskName(), "tTask");
}

TEST(TracePrintf, RefusesNullAndOverlongFormats) {
  EXPECT_EQ(TracePrintf(nullptr), 0);
  std::string format(1022, 'x');
  EXPECT_EQ(TracePrintf("%s", format.c_str()), 1022);  // long text from a short format is fine
  EXPECT_EQ(TracePrintf(format.c_str(), 0), 0);
}

#include "RuntimeOs.h"

TEST(TracePrintf, CopiesNamedLinesIntoTheConsoleFile) {
  struct SArgs {
    static void Entry(void*) { TracePrintf("hello %d", 7); }
  };
  Platform::taskSpawn("tTracer", 100, 0, 16384, &SArgs::Entry, nullptr);
  TracePrintf("%s", "");  // empty texts are not copied
  static char text[4096];
  long n = 0;
  for (int i = 0; i < 120; ++i) {
    Platform::taskDelay(1);
    n = General::RuntimeOs::ReadFile("/tffs0/ramdisk/console.txt", text, sizeof(text) - 1);
    if (n > 0 && std::strstr(text, "hello 7") != nullptr) break;
  }
  EXPECT_NE(std::strstr(text, "[tTracer      ] hello 7\r\n"), nullptr) << text;
}
