// Which time of an entry decides whether a fault log takes it: the value's
// element "tInternal", else its element "t", else the entry's own time.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "CDTT_Access.h"
#include "CDTT_DataProcessor.h"
#include "CDTT_ValueContainer.h"
#include "CDocument.h"
#include "CLogStore.h"
#include "DttTestSupport.h"
#include "LogTestSupport.h"

using namespace FirmwareBase;
using namespace FirmwareBase::ApplicationFramework::Log;

namespace {

constexpr uint64_t Sec(uint32_t s) { return uint64_t{s} << 32; }

class FaultWindow : public LogTest::CLogTest {
 protected:
  static void SetUpTestSuite() {
    Orvanta::Korvelan::Scl::CDocument document;
    ASSERT_TRUE(DttTest::FeedBuilder(document, FAULTWINDOW_SCL, false));
    s_Image = DttTest::PackToFileImage();
    ASSERT_EQ(CDTT_DataProcessor::GetInstance()->AttachImage(s_Image.data(), s_Image.size()), 0);
  }

  // An entry whose value is a whole data object of the type, with the
  // time stamps of its named elements set, written at entryTime.
  CLogEntry Entry(const char* typeId, uint64_t entryTime, std::initializer_list<std::pair<const char*, uint64_t>> times) {
    SDTT_DOType t;
    uint16_t index = 0;
    EXPECT_TRUE(CDTT_DataProcessor::GetInstance()->FindDOType(DttTest::Sid(typeId), t, index));
    SDTT_ContainerHeader h;
    h.m_Key = DttTest::Sid(typeId);
    h.m_Type = DTT_SDO;
    h.m_ValueSize = t.m_InstanceSize;
    std::unique_ptr<IDTT_Container> c(CreateDttContainerFromRef(h, Orvanta::Korvelan::Scl::tBinDataVarLength()));
    EXPECT_NE(c, nullptr);
    for (const auto& [name, time] : times) {
      CDTT_Access cursor;
      EXPECT_EQ(cursor.Init(*c), 0);
      EXPECT_GT(cursor.GotoPath(DTTPath(DttTest::Sid(name))), 0) << name;
      EXPECT_EQ(cursor.SetTimeStamp(time), 0) << name;
    }
    uint32_t size = 0;
    c->GetBufferSize(size);
    std::vector<uint8_t> body(size);
    uint8_t* out = body.data();
    int position = 0;
    EXPECT_EQ(c->WriteToBuffer(&out, &position), 0);
    CLogEntry e;
    e.SetSize(static_cast<uint16_t>(16 + position));
    e.SetType(0);
    e.SetTimeStamp(entryTime);
    std::memcpy(e.GetBody(), body.data(), static_cast<size_t>(position));
    return e;
  }

  static inline std::vector<uint8_t> s_Image;
};

}  // namespace

TEST_F(FaultWindow, ElementTimeDecidesBeforeTheEntrysOwnTime) {
  SLogFileRecord record;
  record.flags = 2;
  record.file.name = Path("window.log");
  record.file.maxSize = 20240;
  CLogStore store(record);
  store.SetFaultWindow(1, Sec(100), Sec(110));
  struct SCase {
    const char* what;
    CLogEntry entry;
    bool accept;
    bool more;
  };
  const SCase cases[] = {
      {"t inside, entry time outside", Entry("FW_SPS", Sec(500), {{"t", Sec(105)}}), true, true},
      {"t outside, entry time inside", Entry("FW_SPS", Sec(105), {{"t", Sec(500)}}), false, false},
      {"t before the window", Entry("FW_SPS", Sec(105), {{"t", Sec(50)}}), false, true},
      {"tInternal before t", Entry("FW_INT", Sec(500), {{"t", Sec(500)}, {"tInternal", Sec(101)}}), true, true},
      {"tInternal outside, t inside", Entry("FW_INT", Sec(105), {{"t", Sec(105)}, {"tInternal", Sec(900)}}), false,
       false},
      {"neither: the entry's time", Entry("FW_CNT", Sec(110), {}), true, true},
  };
  for (const SCase& c : cases) {
    bool accept = !c.accept;
    EXPECT_EQ(store.IsInFaultWindow(c.entry, accept), c.more) << c.what;
    EXPECT_EQ(accept, c.accept) << c.what;
  }
}
