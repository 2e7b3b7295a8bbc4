// A data type tree database file as the main board publishes it: the reader
// refuses it or attaches to it, and every lookup and every cursor walk over
// every type then stays inside the arrays.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "CDTT_Access.h"
#include "CDTT_DataProcessor.h"
#include "CDTT_ValueContainer.h"
#include "InProcessHost.h"

using namespace FirmwareBase;

namespace {

char* Allocate(std::size_t size) {
  static char buffer[300];
  return size <= sizeof buffer ? buffer : nullptr;
}

void Walk(std::uint32_t key, std::uint32_t type, std::uint16_t size) {
  SDTT_ContainerHeader h;
  h.m_Key = key;
  h.m_Type = type;
  h.m_ValueSize = size;
  std::unique_ptr<IDTT_Container> c(CreateDttContainerFromRef(h, Orvanta::Korvelan::Scl::tBinDataVarLength()));
  if (c == nullptr) return;
  CDTT_Access a;
  if (a.Init(*c) != 0) return;
  for (int guard = 0; guard < 4096 && a.GotoNextChild() > 0; ++guard) {
    std::int32_t i32;
    std::uint64_t u64;
    std::uint16_t count;
    std::uint16_t ref[2];
    char* text = nullptr;
    a.GetInt32(i32);
    a.GetTimeStamp(u64);
    a.GetArrayCount(count);
    a.GetTextRef(ref);
    a.GetText(&text, Allocate);
    a.SetText(3, "abc");
    DTTPath relative;
    a.GetRelativePath(relative);
    a.GotoPath(relative);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Host::CKernel& kernel = Host::BindInProcess();
  (void)kernel;
  std::vector<std::uint8_t> image(data, data + size);
  CDTT_DataProcessor* db = CDTT_DataProcessor::GetInstance();
  db->Clear();
  if (db->AttachImage(image.data(), image.size()) != 0) return 0;
  for (std::uint16_t i = 0; i < db->GetDOTypeCount() && i < 64; ++i) {
    SDTT_DOType t;
    if (db->GetDOType(i, t)) Walk(t.m_Key, DTT_SDO, t.m_InstanceSize);
  }
  for (std::uint16_t i = 0; i < db->GetDATypeCount() && i < 64; ++i) {
    SDTT_DAType t;
    if (db->GetDAType(i, t)) Walk(t.m_Key, DTT_STRUCT, t.m_InstanceSize);
  }
  for (std::int32_t r = 0; r < db->GetFlatRowCount() && r < 512; ++r) {
    SDTT_FlatType row;
    std::uint32_t last = 0;
    std::int32_t depth = 0;
    if (!db->GetFlatRow(r, row, last, depth)) continue;
    std::uint32_t type = 0;
    if (std::uint8_t* p = db->GetDAIData(row.m_DaiKey, row.m_Path[0], type)) {
      std::uint32_t v;
      std::memcpy(&v, p, sizeof v);
    }
  }
  db->Clear();
  return 0;
}
