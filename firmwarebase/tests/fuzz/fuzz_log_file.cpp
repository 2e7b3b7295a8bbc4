// A log file as found at start: the store repairs or empties it, every entry
// it then serves is readable, value bodies decode through the bounded reader,
// and the store keeps working.
#include <cstdint>
#include <cstring>

#include "CFileManager.h"
#include "CLogStore.h"
#include "InProcessHost.h"
#include "LogServiceScan.h"

using namespace FirmwareBase;
using namespace FirmwareBase::ApplicationFramework::Log;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Host::CKernel& kernel = Host::BindInProcess();
  (void)kernel;
  constexpr uint32_t kCapacity = 4000;
  if (size > kCapacity + 2000) return 0;
  SFileNameRecord name{"/MEM/fuzz_log_file", kCapacity, 0};
  {
    CFileObject* file = nullptr;
    if (CFileManager::GetInstance().Open(&file, name) != kStatusOk) return 0;
    uint32_t done = 0;
    file->Seek(0, 0);
    if (size > 0) file->Write(data, static_cast<uint32_t>(size), &done);
    SLogFileRecord record;
    record.file = name;
    {
      CLogStore store(record);
      {
        CLogStore::CScan scan(store);
        uint32_t cursor = 0;
        bool more = !store.IsEmpty();
        for (int i = 0; more && i < 10000; ++i) {
          CLogEntry entry;
          more = store.GetNext(entry, cursor);
          if (entry.GetSize() == 0) break;
          std::unique_ptr<FirmwareBase::IDTT_Container> value;
          EntryValue(entry, value);
          char text[CLogEntry::kMaxStoredSize + 1];
          entry.ToText(text, sizeof text);
        }
      }
      CLogEntry fresh;
      fresh.SetSize(40);
      fresh.SetType(0x1101);
      store.PutNew(fresh);
    }
    // Wipe the buffer for the next input: the in-place file outlives the store.
    uint8_t zero[256] = {};
    for (uint32_t at = 0; at < kCapacity + 2000; at += sizeof zero) {
      file->Seek(at, 0);
      file->Write(zero, sizeof zero, &done);
    }
    CFileManager::GetInstance().Close(file);
  }
  return 0;
}
