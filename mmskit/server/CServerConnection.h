// State of one transport connection and its association on the server.
#pragma once

#include "Ports.h"

#include "CVmd.h"
#include "Cotp.h"
#include "Initiate.h"
#include "IsoLink.h"

#include <memory>
#include <vector>

namespace MmsKit::Server {

enum class ConnState {
    WaitCr,         // TCP up, waiting for COTP CR
    WaitConnect,    // COTP up, waiting for session CN
    WaitAssociate,  // Initiate taken, waiting for the program's decision
    Associated,     // MMS Initiate accepted
    Releasing,      // Conclude answered, waiting for the release
    Closing,        // transport close requested; waiting for its end
};

class CServerConnection {
public:
    CServerConnection(int id, ConnHandle handle, std::uint32_t peerAddress, std::uint16_t peerPort,
                      const SKitLimits& limits, std::uint32_t now)
        : id(id), handle(handle), peerAddress(peerAddress), peerPort(peerPort), aaObjects(limits),
          reassembly(65536 + 1024), createdMs(now)
    {
    }

    int id;
    std::uint32_t generation = 0;
    ConnHandle handle;
    std::uint32_t peerAddress;
    std::uint16_t peerPort;
    ConnState state = ConnState::WaitCr;
    // The connection request waits for a free association (WaitCr): its
    // parameters, and its place in the order of arrival.
    bool crWaiting = false;
    Iso::CotpConnect cr;
    std::uint32_t crSinceMs = 0;
    std::uint64_t crOrder = 0;
    std::uint16_t srcRef = 0, peerRef = 0;
    std::uint32_t tpduSize = 128;
    Iso::IsoContexts contexts;
    Mms::SInitiateParams negotiated;
    SAssociationObjects aaObjects;
    Iso::CCotpReassembly reassembly;
    std::uint32_t createdMs;
    std::uint32_t connectedMs = 0;          // COTP CR accepted (start of the Initiate time)
    std::size_t outstanding = 0;            // confirmed requests not yet answered
    // The client's Initiate while the program decides on it (WaitAssociate).
    Mms::SInitiateParams proposed;
    void* user = nullptr;                   // the program's data of the association
};

} // namespace MmsKit::Server
