#include "ObjectName.h"

namespace MmsKit::Mms {

std::string SObjectName::Text() const
{
    switch (scope) {
    case Scope::Vmd: return "/" + item;
    case Scope::Domain: return domain + "/" + item;
    case Scope::Aa: return "@" + item;
    }
    return item;
}

void EncodeObjectName(CBerWriter& w, const SObjectName& n)
{
    switch (n.scope) {
    case Scope::Vmd: w.WriteString(NameTag::kVmdSpecific, n.item); break;
    case Scope::Aa: w.WriteString(NameTag::kAaSpecific, n.item); break;
    case Scope::Domain: {
        std::size_t m = w.Begin(NameTag::kDomainSpecific);
        w.WriteString(Universal::kVisibleString, n.domain);
        w.WriteString(Universal::kVisibleString, n.item);
        w.End(m);
        break;
    }
    }
}

BerStatus DecodeObjectName(CBerReader& r, SObjectName& n)
{
    n = SObjectName{};
    if (r.NextIs(NameTag::kVmdSpecific)) {
        n.scope = Scope::Vmd;
        return ReadIdentifier(r, NameTag::kVmdSpecific, n.item);
    }
    if (r.NextIs(NameTag::kAaSpecific)) {
        n.scope = Scope::Aa;
        return ReadIdentifier(r, NameTag::kAaSpecific, n.item);
    }
    CBerReader d;
    MMS_TRY(r.Enter(NameTag::kDomainSpecific, d));
    n.scope = Scope::Domain;
    MMS_TRY(ReadIdentifier(d, Universal::kVisibleString, n.domain));
    MMS_TRY(ReadIdentifier(d, Universal::kVisibleString, n.item));
    return d.AtEnd() ? BerStatus::Ok : BerStatus::BadValue;
}

void EncodeTaggedObjectName(CBerWriter& w, SBerTag tag, const SObjectName& n)
{
    std::size_t m = w.Begin(tag);
    EncodeObjectName(w, n);
    w.End(m);
}

BerStatus DecodeTaggedObjectName(CBerReader& r, SBerTag tag, SObjectName& n)
{
    CBerReader inner;
    MMS_TRY(r.Enter(tag, inner));
    MMS_TRY(DecodeObjectName(inner, n));
    return inner.AtEnd() ? BerStatus::Ok : BerStatus::BadValue;
}

} // namespace MmsKit::Mms
