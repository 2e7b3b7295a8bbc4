// ISO 8327-1 session kernel (with duplex functional unit) as used under MMS:
// CN/AC/RF for connection, GT+DT for data, FN/DN for orderly release, AB/AA
// for abort.
#pragma once

#include "COctetCursor.h"

#include <vector>

namespace MmsKit::Iso {

// SPDU identifiers (ISO 8327-1 8.3).
constexpr std::uint8_t kSpduDataOrGiveTokens = 1;
constexpr std::uint8_t kSpduFinish = 9;
constexpr std::uint8_t kSpduDisconnect = 10;
constexpr std::uint8_t kSpduRefuse = 12;
constexpr std::uint8_t kSpduConnect = 13;
constexpr std::uint8_t kSpduAccept = 14;
constexpr std::uint8_t kSpduAbort = 25;
constexpr std::uint8_t kSpduAbortAccept = 26;

// Parameter identifiers.
constexpr std::uint8_t kSpiConnectAcceptItem = 5;
constexpr std::uint8_t kSpiTokenItem = 16;
constexpr std::uint8_t kSpiTransportDisconnect = 17;
constexpr std::uint8_t kSpiProtocolOptions = 19;
constexpr std::uint8_t kSpiSessionRequirement = 20;
constexpr std::uint8_t kSpiTsduMaxSize = 21;
constexpr std::uint8_t kSpiVersionNumber = 22;
constexpr std::uint8_t kSpiInitialSerial = 23;
constexpr std::uint8_t kSpiEnclosureItem = 25;
constexpr std::uint8_t kSpiTokenSettingItem = 26;
constexpr std::uint8_t kSpiReflectParameter = 49;
constexpr std::uint8_t kSpiReasonCode = 50;
constexpr std::uint8_t kSpiCallingSsel = 51;
constexpr std::uint8_t kSpiCalledSsel = 52;
constexpr std::uint8_t kSpiUserData = 193;
constexpr std::uint8_t kSpiExtendedUserData = 194;

// Version 2 bit of the version number parameter.
constexpr std::uint8_t kSessionVersion2 = 0x02;
// Session requirement: duplex functional unit only.
constexpr std::uint16_t kSessionRequirementDuplex = 0x0002;

// Refuse reasons (ISO 8327-1 8.3.5.x).
constexpr std::uint8_t kSessionRefuseByUser = 0;
constexpr std::uint8_t kSessionRefuseByUserWithData = 2;  // the reason is followed by SS-user data
constexpr std::uint8_t kSessionRefuseSselUnknown = 129;
constexpr std::uint8_t kSessionRefuseCongestion = 131;
constexpr std::uint8_t kSessionRefuseVersion = 132;

// Transport-disconnect parameter bits of AB: release, user abort, protocol error.
constexpr std::uint8_t kSessionAbortRelease = 0x01;
constexpr std::uint8_t kSessionAbortUser = 0x02;
constexpr std::uint8_t kSessionAbortProtocolError = 0x04;

constexpr std::size_t kMaxSselLength = 16;

enum class SessionKind { Connect, Accept, Refuse, Finish, Disconnect, Abort, AbortAccept, Data };

enum class SessionStatus { Ok, Malformed, UnknownSpdu, BadVersion };

struct SessionPdu {
    SessionKind kind = SessionKind::Data;
    std::vector<std::uint8_t> callingSsel;
    std::vector<std::uint8_t> calledSsel;
    std::uint8_t versions = 0;          // CN/AC version number bits (0: not given)
    std::uint16_t requirement = 0;
    std::uint8_t reason = 0;            // RF reason, AB transport-disconnect bits
    Bytes userData;                     // the presentation PDU
};

// Decodes one TSDU. For data, expects the category 0 give-tokens SPDU
// followed by the data-transfer SPDU (ISO 8327-1 7.37).
SessionStatus DecodeSession(Bytes tsdu, SessionPdu& out);

struct SessionConnect {
    std::vector<std::uint8_t> callingSsel;
    std::vector<std::uint8_t> calledSsel;
};

// Encoders; 0, or -1 on overflow.
int EncodeSessionConnect(COctetWriter& w, std::uint8_t spdu, const SessionConnect& c, Bytes userData);
// With reason 2 the user data follows the reason in its parameter.
int EncodeSessionRefuse(COctetWriter& w, std::uint8_t reason, Bytes userData = {});
int EncodeSessionData(COctetWriter& w, Bytes userData);
int EncodeSessionRelease(COctetWriter& w, std::uint8_t spdu, Bytes userData); // FN or DN
int EncodeSessionAbort(COctetWriter& w, std::uint8_t bits, Bytes userData);
int EncodeSessionAbortAccept(COctetWriter& w);

// Size of the GT+DT header that precedes data user data.
constexpr std::size_t kSessionDataHeaderSize = 4;

} // namespace MmsKit::Iso
