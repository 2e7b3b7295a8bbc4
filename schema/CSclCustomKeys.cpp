// Keys of the SCL instance elements that no single attribute identifies:
// LN0 is always "LLN0"; SDI, DAI and DOI are keyed by name followed directly
// by ix ("Ind" and ix 3 give "Ind3"; without ix just "Ind"). Their key string
// id is CNode's (the string id of this text) and they have no key pairs.
#include "CSclDAI.h"
#include "CSclDOI.h"
#include "CSclLN0.h"
#include "CSclSDI.h"

namespace Orvanta::Korvelan::Scl {

namespace {

constexpr std::uint16_t kNameNameId = 11;
constexpr std::uint16_t kIxNameId = 160;

std::string& NameAndIndexKey(const CNode& node, std::string& key)
{
    node.GetAttribute(kNameNameId).ToString(key);
    std::string ix;
    key += node.GetAttribute(kIxNameId).ToString(ix);
    return key;
}

}  // namespace

std::string& CSclLN0::GetKey(std::string& key) const
{
    key = "LLN0";
    return key;
}
bool CSclLN0::HasKey() const { return true; }

std::string& CSclSDI::GetKey(std::string& key) const { return NameAndIndexKey(*this, key); }
bool CSclSDI::HasKey() const { return true; }

std::string& CSclDAI::GetKey(std::string& key) const { return NameAndIndexKey(*this, key); }
bool CSclDAI::HasKey() const { return true; }

std::string& CSclDOI::GetKey(std::string& key) const { return NameAndIndexKey(*this, key); }
bool CSclDOI::HasKey() const { return true; }

}  // namespace Orvanta::Korvelan::Scl
