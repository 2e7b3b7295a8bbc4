#include "CConnectionsAgent.h"

#include <cstring>

#include "MemIds.h"

namespace MMS {

CConnectionsAgent::CConnectionsAgent(std::uint8_t pool) : m_Slots(kSlots, 0, MemConsumer::COM_IEC8, pool) {}

int CConnectionsAgent::Init(ServiceSystem::CWatchAgent* parent) {
  if (m_Initialised) return 0;
  m_Folder = MakeFolder(parent, "Connections");
  if (m_Folder == nullptr) return -1;
  for (std::uint32_t i = m_Slots.GetCount(); i < kSlots; ++i) {
    ServiceSystem::CWatchAgent* folder = MakeSlotFolder(m_Folder, "Client", i + 1);
    if (folder == nullptr) return -1;
    CClientDetailsAgent* slot = m_Slots.Add();
    if (slot == nullptr) return -1;
    slot->m_Folder = folder;
    // Each variable is only made once its slot exists; a failed one leaves the slot without it.
    const bool made = TextVar(folder, "IP-Address", slot->m_Client.ipAddress) &&
                      IntVar(folder, "Port", &slot->m_Client.port) && TextVar(folder, "Time", slot->m_Client.time);
    if (!made) return -1;
  }
  m_Initialised = true;
  return 0;
}

void CConnectionsAgent::AddClient(const SDiagClientRecord& client) {
  if (!m_Initialised) return;
  for (std::uint32_t i = 0; i < m_Slots.GetCount(); ++i) {
    CClientDetailsAgent* slot = m_Slots.Get(i);
    if (slot->m_InUse) continue;
    CopyText(slot->m_Client.ipAddress, sizeof slot->m_Client.ipAddress, client.ipAddress);
    slot->m_Client.port = client.port;
    CopyText(slot->m_Client.time, sizeof slot->m_Client.time, client.time);
    slot->m_Client.connectionId = client.connectionId;
    slot->m_InUse = true;
    return;
  }
}

void CConnectionsAgent::RemoveClient(const SDiagClientRecord& client) {
  for (std::uint32_t i = 0; i < m_Slots.GetCount(); ++i) {
    CClientDetailsAgent* slot = m_Slots.Get(i);
    if (!slot->m_InUse || slot->m_Client.connectionId != client.connectionId) continue;
    slot->m_Client = SDiagClientRecord{};
    slot->m_InUse = false;
    return;
  }
}

const CClientDetailsAgent* CConnectionsAgent::GetSlot(std::uint32_t index) const {
  return index < m_Slots.GetCount() ? m_Slots.GetData() + index : nullptr;
}

}  // namespace MMS
