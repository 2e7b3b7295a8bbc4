// The fake kernel's service task answers the diagnosis protocol.
#include "FakeKernelService.h"

#include <gtest/gtest.h>

namespace {

using FakeKernel::CFakeKernelService;

std::string ReceiveText(Platform::MSG_Q_ID q) {
  char buf[122] = {};
  int n = Platform::msgQReceive(q, buf, sizeof buf, 60);
  return n > 0 ? std::string(buf) : std::string("<none>");
}

int32_t ReceiveCount(Platform::MSG_Q_ID q) {
  int32_t v = -1;
  Platform::msgQReceive(q, &v, sizeof v, 60);
  return v;
}

void Request(int32_t subCommand) {
  Platform::MSG_Q_ID srv = Platform::msgQOpen("/KrnlSrvQ", 50, 28, 0, 0, nullptr);
  uint8_t m[28] = {};
  std::memcpy(m, &subCommand, 4);
  int32_t type = 1;
  std::memcpy(m + 24, &type, 4);
  ASSERT_EQ(Platform::msgQSend(srv, m, sizeof m, Platform::WAIT_FOREVER, Platform::MSG_PRI_URGENT), Platform::OK);
}

TEST(FakeKernelServiceTest, AnswersReadsWritesListingsAndPostsErrors) {
  CFakeKernelService kernel;
  ASSERT_TRUE(kernel.IsUp());
  Platform::MSG_Q_ID data = Platform::msgQOpen("/recDataQ", 100, 120, 0, 0, nullptr);
  Platform::MSG_Q_ID node = Platform::msgQOpen("/recNodeQ", 100, 122, 0, 0, nullptr);

  // Read one variable: name, then path, both at the head of the queue.
  Platform::msgQSend(data, "Version", 8, Platform::NO_WAIT, Platform::MSG_PRI_URGENT);
  Platform::msgQSend(data, "Sys", 4, Platform::NO_WAIT, Platform::MSG_PRI_URGENT);
  Request(3);
  ASSERT_TRUE(kernel.WaitHandled(1));
  EXPECT_EQ(ReceiveText(data), "K01.02");

  // Write: value, name, path (each at the head), one result byte.
  Platform::msgQSend(data, "99", 3, Platform::NO_WAIT, Platform::MSG_PRI_URGENT);
  Platform::msgQSend(data, "Uptime", 7, Platform::NO_WAIT, Platform::MSG_PRI_URGENT);
  Platform::msgQSend(data, "Sys", 4, Platform::NO_WAIT, Platform::MSG_PRI_URGENT);
  Request(5);
  ASSERT_TRUE(kernel.WaitHandled(2));
  uint8_t result = 0;
  EXPECT_EQ(Platform::msgQReceive(data, &result, 1, 60), 1);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(kernel.Value("Sys", "Uptime"), "99");

  // List the root, diagnosis only: only "Sys" carries a parameter.
  Platform::msgQSend(data, "", 1, Platform::NO_WAIT, Platform::MSG_PRI_URGENT);
  Request(1);
  ASSERT_TRUE(kernel.WaitHandled(3));
  EXPECT_EQ(ReceiveCount(node), 1);
  uint8_t rec[122] = {};
  ASSERT_EQ(Platform::msgQReceive(node, rec, sizeof rec, 60), 122);
  EXPECT_STREQ(reinterpret_cast<char*>(rec + 4), "Sys");
  EXPECT_EQ(ReceiveCount(data), 0);

  // All values of a node: path on "/recNodeQ".
  Platform::msgQSend(node, "Sys", 4, Platform::NO_WAIT, Platform::MSG_PRI_URGENT);
  Request(4);
  ASSERT_TRUE(kernel.WaitHandled(4));
  EXPECT_EQ(ReceiveCount(data), 2);
  EXPECT_EQ(ReceiveText(data), "K01.02");
  EXPECT_EQ(ReceiveText(data), "99");

  ASSERT_TRUE(kernel.PostError(815, 0, 100, "kernel says hello"));
  Platform::MSG_Q_ID errors = Platform::msgQOpen("/ErrorMQ", 10, 604, 0, 0, nullptr);
  Platform::MSG_Q_ID mainQ = Platform::msgQOpen("/MainSrvQ", 50, 28, 0, 0, nullptr);
  uint8_t record[604] = {};
  ASSERT_EQ(Platform::msgQReceive(errors, record, sizeof record, 60), 604);
  int32_t id;
  std::memcpy(&id, record + 4, 4);
  EXPECT_EQ(id, 815);
  EXPECT_STREQ(reinterpret_cast<char*>(record + 12), "kernel says hello");
  uint8_t notice[28] = {};
  ASSERT_EQ(Platform::msgQReceive(mainQ, notice, sizeof notice, 60), 28);
  EXPECT_EQ(notice[24], 2);
}

}  // namespace
