// The "Connections" folder of the IEC 61850 diagnosis: six slots
// "Client1".."Client6" with "IP-Address", "Port" and "Time" of the MMS
// clients connected now. A client takes the first free slot when its
// connection is accepted and frees it when the connection ends; a seventh
// client at once is not shown. Called on "tIEC8" (the transport port).
#pragma once

#include <cstdint>

#include "CIec61850DiagBase.h"
#include "MemIds.h"
#include "TArray.h"

namespace MMS {

// A connected client as the transport port hands it in.
struct SDiagClientRecord {
  char ipAddress[16] = {};  // dotted text
  std::int32_t port = 0;
  char time[32] = {};       // ctime text of the connection
  std::int32_t connectionId = 0;  // the connection's socket
};

// One client slot: its folder and the record its three variables show.
class CClientDetailsAgent {
 public:
  ServiceSystem::CWatchAgent* m_Folder;
  SDiagClientRecord m_Client;
  bool m_InUse;
};

class CConnectionsAgent : public CIec61850DiagBase {
 public:
  static constexpr std::uint32_t kSlots = 6;

  // Slot storage from pool (the diagnosis' own pool never frees; tests free theirs).
  explicit CConnectionsAgent(std::uint8_t pool = MemPool::IEC8_C);
  int Init(ServiceSystem::CWatchAgent* parent) override;
  // Nothing when all slots are in use or before Init.
  void AddClient(const SDiagClientRecord& client);
  // Frees the in-use slot with the record's connection id.
  void RemoveClient(const SDiagClientRecord& client);
  // The slot (0-based), null beyond the slots made.
  const CClientDetailsAgent* GetSlot(std::uint32_t index) const;

 private:
  General::TArray<CClientDetailsAgent> m_Slots;
};

}  // namespace MMS
