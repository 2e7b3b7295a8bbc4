// The GOOSE configuration of the loaded object directory: the GoCb records
// of the IEC8ParDB image become publishers (own blocks with a path) and
// subscriptions (remote blocks), their data sets' member types are taken
// from the named variable lists and variables of the MMS kit's VMD store,
// and the inputs of a subscription from the image's ExtRef records. Each
// GoCb also gets its attributes (DatSet, GoID, ConfRev, NdsCom, DstAddress)
// written into its component of LLN0's variable, and MinTime and MaxTime
// into its extension variable when the directory has one.
//
// Runs once in "tIEC8" after the directory was loaded into the VMD store and
// before GOOSE starts. The member types are copies laid out from offset 0
// (a member's memory holds only the member); they live for the process, as
// the publishers and subscriptions that point at them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CVmd.h"
#include "GoosePublisher.h"
#include "GooseSubscriber.h"
#include "Iec8ParDbImage.h"

namespace MMS::Goose {

inline constexpr std::uint32_t kGoSubscriptionMode = 2;

// Object reference ("LD/LLN0$DS", "LD/LLN0.DS", "/item", "@item") as an MMS
// object name: 0, or -1 for a reference without '/' or '@', longer than 129
// characters or with an item longer than 64.
int iecGooseObjRefParse(const char* reference, MmsKit::Scope& scope, std::string& domain, std::string& item);

// What the creation of a subscription reads of the directory.
struct SGooseDirectory {
  MmsKit::CVmd* vmd = nullptr;
  const SIec8ParDbImage* image = nullptr;
};

// The member types of the named variable list `datSet` (laid out from 0),
// with each member's "domain/item" text: 0, or -1 when the list or a
// member's variable is missing, with the reason in `why` ("data set member
// PR1PROT/GGIO1$ST$Ind9 is not in the object directory").
int GooseDataSetMembers(const MmsKit::CVmd& vmd, const char* datSet, std::vector<MmsKit::RtSpan>& types,
                        std::vector<std::string>* names = nullptr, std::string* why = nullptr);

// A subscription from its named variable list and the directory's ExtRefs
// (the string id of the data set name is not used): null on failure, with
// the reason reported, or, for a data set the directory does not have
// whole, given in `why`.
SGooseSubscription* create_subscription_from_nvl(const SGooseDirectory& directory, const char* datSet,
                                                 const char* gocbRef, const char* goId, std::uint32_t confRev,
                                                 std::uint32_t mode, const std::uint8_t (&destination)[6],
                                                 std::uint16_t appId, std::uint32_t dataSetNameId,
                                                 std::string* why = nullptr);

struct SGooseLoadResult {
  std::uint32_t publishers = 0;
  std::uint32_t subscriptions = 0;
  std::uint32_t failed = 0;  // records reported and skipped
  // One line per record skipped: "GoCb LD/LLN0$GO$name: <reason>".
  std::vector<std::string> failures;
};
// Every GoCb record of the image, in file order. A record whose data set
// has a member the directory does not have is reported with that member
// named after the error's text.
SGooseLoadResult GooseLoadDirectory(const SIec8ParDbImage& image, MmsKit::CVmd& vmd);
// The same for the MMS server start: only the first call of the process
// creates anything (publishers and subscriptions live for the process); it
// traces the counts and a line for each record not created, with why.
SGooseLoadResult GooseLoadDirectoryOnce(const SIec8ParDbImage& image, MmsKit::CVmd& vmd);

}  // namespace MMS::Goose
