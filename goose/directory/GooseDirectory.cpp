#include "GooseDirectory.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>

#include "CStringIdConverter.h"
#include "CallError.h"
#include "RuntimeType.h"

namespace MMS::Goose {
namespace {

using MmsKit::RtSpan;
using MmsKit::RtTag;
using MmsKit::Scope;
using MmsKit::SRuntimeElement;

constexpr std::size_t kMaxReference = 129;
constexpr std::size_t kMaxItem = 64;
constexpr std::size_t kMaxComponentName = 64;  // the 65-byte name text

// Member types laid out from 0; they live as long as the publishers and
// subscriptions that hold them, which is the process.
std::deque<std::vector<SRuntimeElement>>& MemberTypeStore() {
  static std::deque<std::vector<SRuntimeElement>> store;
  return store;
}

// The element at `index` of a variable's type as a type of its own, whose
// data starts at offset 0.
RtSpan MemberType(RtSpan type, std::size_t index) {
  if (index >= type.size()) return {};
  const std::size_t end = MmsKit::SkipElement(type, index);
  if (end <= index || end > type.size()) return {};
  std::vector<SRuntimeElement> copy(type.begin() + static_cast<std::ptrdiff_t>(index),
                                    type.begin() + static_cast<std::ptrdiff_t>(end));
  if (MmsKit::LayoutRuntimeType(copy) != 0) return {};
  MemberTypeStore().push_back(std::move(copy));
  return RtSpan(MemberTypeStore().back());
}

std::uint32_t StringId(const std::string& text) {
  if (text.empty()) return 0;
  const std::int32_t id = Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetSclStringId(text.c_str());
  return id > 0 ? static_cast<std::uint32_t>(id) : 0;
}

const char* Text(const OptText& t) { return t ? t->c_str() : ""; }

// A data-set member as its object reference: "LD/LN$FC$DO", "/item", "@item".
std::string MemberText(const MmsKit::SObjectName& m) {
  if (m.scope == Scope::Domain) return m.domain + "/" + m.item;
  return (m.scope == Scope::Vmd ? "/" : "@") + m.item;
}

// The object address of a packed path (none: all zero); false when too long.
bool AddressOf(const SIec8ParDbImage& image, std::uint32_t path, SGoObjectAddress& address) {
  address = SGoObjectAddress{};
  if (path == kNoPath) return true;
  if (path >= image.paths.size()) return false;
  const std::vector<std::uint8_t>& bytes = image.paths[path];
  return address.Set(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// The inputs of one ExtRef into member `member` of type `type`.
int AddExtRefInputs(const SParDbExtRef& x, std::size_t member, RtSpan type, const SIec8ParDbImage& image,
                    std::vector<SGoSubInputSpec>& inputs) {
  SGoSubInputSpec base;
  base.member = member;
  if (!AddressOf(image, x.aomPath, base.address)) {
    CallError(5399, 0, 100, "Couldn't create a GOOSE input for DoName: %s and DaName: %s\n", Text(x.doName),
              Text(x.daName));
    return -1;
  }
  base.doName = StringId(Text(x.doName));
  if (type.size() == 1) {  // a basic member: one input over its whole value
    base.daName = StringId(Text(x.daName));
    base.offset = 0;
    base.size = static_cast<std::size_t>(type[0].dataSize);
    inputs.push_back(base);
    return 0;
  }
  // A structure: one input per basic component, named below the ExtRef's
  // daName without its last part.
  std::string name = Text(x.daName);
  const std::size_t dot = name.rfind('.');
  name = dot == std::string::npos ? name : name.substr(0, dot);
  std::vector<std::size_t> marks;
  for (std::size_t i = 1; i < type.size(); ++i) {
    const SRuntimeElement& e = type[i];
    const std::string own = e.name != nullptr ? e.name : "";
    if (e.tag == RtTag::StructStart || e.tag == RtTag::ArrayStart) {
      marks.push_back(name.size());
      name += own + ".";
    } else if (e.tag == RtTag::StructEnd || e.tag == RtTag::ArrayEnd) {
      if (marks.empty()) break;  // the member's own end
      name.resize(marks.back());
      marks.pop_back();
    } else {
      std::string leaf = (name.empty() || name.back() == '.' ? name : name + ".") + own;
      if (leaf.size() > kMaxComponentName) leaf.resize(kMaxComponentName);
      SGoSubInputSpec in = base;
      in.daName = StringId(leaf);
      in.offset = static_cast<std::size_t>(e.dataOffset);
      in.size = static_cast<std::size_t>(e.dataSize);
      if (e.dataSize <= 0) {
        CallError(5394, 0, 100, "Couldn't create a GOOSE input for DoName: %s and DaName: %s\n", Text(x.doName),
                  leaf.c_str());
        return -1;
      }
      inputs.push_back(in);
    }
  }
  return 0;
}

// Writes a component of a GoCb's variable: `bytes` into the leaf at `path`.
bool WriteLeaf(MmsKit::CVmd& vmd, Scope scope, const MmsKit::SDomain* domain, const std::string& path,
               const void* bytes, std::size_t size) {
  MmsKit::SSubVariable sub;
  if (vmd.FindSubVariable(scope, domain, path, sub) != 0 || sub.data == nullptr) return false;
  std::memset(sub.data, 0, sub.dataSize);
  std::memcpy(sub.data, bytes, size < sub.dataSize ? size : sub.dataSize);
  return true;
}
bool WriteText(MmsKit::CVmd& vmd, const MmsKit::SDomain* domain, const std::string& path, const OptText& text) {
  MmsKit::SSubVariable sub;
  if (vmd.FindSubVariable(Scope::Domain, domain, path, sub) != 0 || sub.data == nullptr || sub.dataSize == 0)
    return false;
  std::memset(sub.data, 0, sub.dataSize);
  if (text) std::memcpy(sub.data, text->data(), text->size() < sub.dataSize ? text->size() : sub.dataSize - 1);
  return true;
}

// The GoCb's attributes into its component of LLN0's variable, MinTime and
// MaxTime into its extension variable (when there is one). False when the
// block's component is not in the directory.
bool WriteGoCb(MmsKit::CVmd& vmd, const SParDbGoCb& g) {
  const MmsKit::SDomain* domain = vmd.FindDomain(Text(g.domain));
  const std::string base = Text(g.name);
  MmsKit::SSubVariable block;
  if (domain == nullptr || base.empty() || vmd.FindSubVariable(Scope::Domain, domain, base, block) != 0) return false;
  const std::uint8_t priority = static_cast<std::uint8_t>(g.vlan >> 13);
  const std::uint16_t vid = static_cast<std::uint16_t>(g.vlan & 0x0FFF);
  WriteText(vmd, domain, base + "$DatSet", g.datSet);
  WriteText(vmd, domain, base + "$GoID", g.goId);
  WriteLeaf(vmd, Scope::Domain, domain, base + "$ConfRev", &g.confRev, sizeof g.confRev);
  WriteLeaf(vmd, Scope::Domain, domain, base + "$NdsCom", &g.ndsCom, 1);
  WriteLeaf(vmd, Scope::Domain, domain, base + "$DstAddress$Addr", g.mac.data(), g.mac.size());
  WriteLeaf(vmd, Scope::Domain, domain, base + "$DstAddress$PRIORITY", &priority, 1);
  WriteLeaf(vmd, Scope::Domain, domain, base + "$DstAddress$VID", &vid, sizeof vid);
  WriteLeaf(vmd, Scope::Domain, domain, base + "$DstAddress$APPID", &g.appId, sizeof g.appId);
  if (g.extensionName) {
    WriteLeaf(vmd, Scope::Vmd, nullptr, *g.extensionName + "$Mintime", &g.minTime, sizeof g.minTime);
    WriteLeaf(vmd, Scope::Vmd, nullptr, *g.extensionName + "$Maxtime", &g.maxTime, sizeof g.maxTime);
  }
  return true;
}

// The report of a GoCb record that was not created: the error's own text,
// followed by the reason when one is known.
void ReportFailed(int id, const char* text, const SParDbGoCb& g, const std::string& why) {
  if (why.empty()) {
    CallError(id, 0, 100, text, Text(g.domain), Text(g.name));
    return;
  }
  char head[320];
  std::snprintf(head, sizeof head, text, Text(g.domain), Text(g.name));
  CallError(id, 0, 100, "%s: %s", head, why.c_str());
}

}  // namespace

int iecGooseObjRefParse(const char* reference, Scope& scope, std::string& domain, std::string& item) {
  if (reference == nullptr) return -1;
  std::string text(reference);
  if (text.size() > kMaxReference) return -1;
  for (char& c : text)
    if (c == '.') c = '$';
  domain.clear();
  const std::size_t at = text.find('@');
  const std::size_t slash = text.find('/');
  if (at != std::string::npos) {
    scope = Scope::Association;
    item = text.substr(at + 1);
  } else if (slash != std::string::npos && slash != 0) {
    scope = Scope::Domain;
    domain = text.substr(0, slash);
    item = text.substr(slash + 1);
  } else if (slash == 0) {
    scope = Scope::Vmd;
    item = text.substr(1);
  } else {
    return -1;
  }
  return item.empty() || item.size() > kMaxItem ? -1 : 0;
}

int GooseDataSetMembers(const MmsKit::CVmd& vmd, const char* datSet, std::vector<RtSpan>& types,
                        std::vector<std::string>* names, std::string* why) {
  types.clear();
  if (names != nullptr) names->clear();
  auto fail = [why](const std::string& reason) {
    if (why != nullptr) *why = reason;
    return -1;
  };
  Scope scope = Scope::Vmd;
  std::string domainName, item;
  const std::string text = datSet != nullptr ? datSet : "";
  if (iecGooseObjRefParse(datSet, scope, domainName, item) != 0 || scope == Scope::Association)
    return fail("data set reference \"" + text + "\" is not one of a domain or the VMD");
  const MmsKit::SDomain* domain = scope == Scope::Domain ? vmd.FindDomain(domainName) : nullptr;
  const MmsKit::SNamedVariableList* list =
      scope == Scope::Domain && domain == nullptr ? nullptr : vmd.FindList(scope, domain, item);
  if (list == nullptr) return fail("data set " + text + " is not in the object directory");
  if (list->members.empty()) return fail("data set " + text + " has no members");
  for (const MmsKit::SObjectName& m : list->members) {
    const MmsKit::SDomain* md = m.scope == Scope::Domain ? vmd.FindDomain(m.domain) : nullptr;
    MmsKit::SSubVariable sub;
    if ((m.scope == Scope::Domain && md == nullptr) || vmd.FindSubVariable(m.scope, md, m.item, sub) != 0 ||
        sub.variable == nullptr)
      return fail("data set member " + MemberText(m) + " is not in the object directory");
    const RtSpan type = MemberType(sub.variable->type, sub.element);
    if (type.empty()) return fail("data set member " + MemberText(m) + " has no type of its own");
    types.push_back(type);
    if (names != nullptr) names->push_back(m.domain + "/" + m.item);
  }
  return 0;
}

SGooseSubscription* create_subscription_from_nvl(const SGooseDirectory& directory, const char* datSet,
                                                 const char* gocbRef, const char* goId, std::uint32_t confRev,
                                                 std::uint32_t /*mode*/, const std::uint8_t (&destination)[6],
                                                 std::uint16_t appId, std::uint32_t /*dataSetNameId*/,
                                                 std::string* why) {
  if (directory.vmd == nullptr || directory.image == nullptr || gocbRef == nullptr || datSet == nullptr) return nullptr;
  std::vector<RtSpan> types;
  std::vector<std::string> members;
  if (GooseDataSetMembers(*directory.vmd, datSet, types, &members, why) != 0) return nullptr;

  // The block's logical device and name: "LD/LLN0$GO$name".
  const std::string ref(gocbRef);
  const std::size_t slash = ref.find('/');
  const std::size_t dollar = ref.rfind('$');
  const std::string ld = slash == std::string::npos ? std::string() : ref.substr(0, slash);
  const std::string cb = dollar == std::string::npos ? std::string() : ref.substr(dollar + 1);

  std::vector<SGoSubInputSpec> inputs;
  bool failed = false;
  for (const SParDbExtRef& x : directory.image->extRefs) {
    if (Text(x.srcCbName) != cb || std::string(Text(x.iedName)) + Text(x.srcLdInst) != ld) continue;
    std::size_t member = members.size();
    for (std::size_t i = 0; i < members.size(); ++i)
      if (members[i] == Text(x.intAddr)) member = i;
    if (member == members.size()) {
      CallError(5397, 0, 100, "No dataset member found for Extref with doName: %s daName: %s", Text(x.doName),
                Text(x.daName));
      continue;
    }
    if (AddExtRefInputs(x, member, types[member], *directory.image, inputs) != 0) {
      failed = true;
      break;
    }
  }
  if (failed || inputs.empty()) {
    CallError(5398, 0, 100, "Error occured when generating a COMLINK Telegram for GOOSE control block: %s", gocbRef);
    return nullptr;
  }
  return iecGooseSubCreate(destination, gocbRef, datSet, goId != nullptr ? goId : "", confRev, types, inputs, appId);
}

SGooseLoadResult GooseLoadDirectory(const SIec8ParDbImage& image, MmsKit::CVmd& vmd) {
  SGooseLoadResult result;
  const bool ed1 = image.edition == 1;
  const SGooseDirectory directory{&vmd, &image};
  // A record reported and skipped; the reason, when one is known, is named
  // in the report and kept for the start-up summary.
  auto failed = [&](const std::string& ref, const std::string& why) {
    ++result.failed;
    result.failures.push_back("GoCb " + ref + ": " + (why.empty() ? "see the error report" : why));
  };
  for (const SParDbGoCb& g : image.goCbs) {
    std::string ref = std::string(Text(g.domain)) + "/" + Text(g.name);
    if (ref.size() > 128) ref.resize(128);
    if (!WriteGoCb(vmd, g)) {
      CallError(ed1 ? 4176 : 5566, 0, 100, "CIEC8ParDB: Unable to create va for GoCb %s/%s", Text(g.domain),
                Text(g.name));
      failed(ref, "its variable is not in the object directory");
      continue;
    }
    std::uint8_t mac[6];
    std::memcpy(mac, g.mac.data(), sizeof mac);
    std::string why;
    if (g.subscription != 0) {
      const std::uint32_t nameId = g.subscribedDataSet ? StringId(*g.subscribedDataSet) : 0;
      if (create_subscription_from_nvl(directory, Text(g.datSet), ref.c_str(), Text(g.goId), g.confRev,
                                       kGoSubscriptionMode, mac, g.appId, nameId, &why) == nullptr) {
        ReportFailed(ed1 ? 3991 : 5564, "CIEC8ParDB: create_subscription_from_nvl failed for GoCb %s/%s", g, why);
        failed(ref, why);
      } else {
        ++result.subscriptions;
      }
      continue;
    }
    if (g.path == kNoPath) continue;  // an own block without a path is not published
    SGoObjectAddress address;
    std::vector<RtSpan> types;
    SGoosePublisher* p = nullptr;
    if (!AddressOf(image, g.path, address))
      why = "its object path is longer than 12 bytes";
    else if (GooseDataSetMembers(vmd, Text(g.datSet), types, nullptr, &why) == 0)
      p = iecGoosePubCreate(mac, ref.c_str(), Text(g.datSet), Text(g.goId), g.confRev, g.ndsCom, g.vlan, kGoEtherType,
                            g.appId, g.minTime, g.maxTime, &address, types);
    if (p == nullptr) {
      ReportFailed(ed1 ? 3992 : 5565, "CIEC8ParDB: iecGoosePubCreate failed for GoCb %s/%s", g, why);
      failed(ref, why);
    } else {
      ++result.publishers;
    }
  }
  return result;
}

SGooseLoadResult GooseLoadDirectoryOnce(const SIec8ParDbImage& image, MmsKit::CVmd& vmd) {
  static std::atomic<bool> loaded{false};
  if (loaded.exchange(true)) return {};
  const SGooseLoadResult r = GooseLoadDirectory(image, vmd);
  TracePrintf("GOOSE: %u publishers and %u subscriptions in the object directory (%u records failed)", r.publishers,
              r.subscriptions, r.failed);
  for (const std::string& f : r.failures) TracePrintf("GOOSE:   not created: %s", f.c_str());
  return r;
}

}  // namespace MMS::Goose
