#include "VariableAccess.h"

namespace MmsKit::Mms {

namespace {

// AlternateAccessSelection: selectAccess component [1] / index [2] /
// indexRange [3] { lowIndex [0], numberOfElements [1] };
// selectAlternateAccess [0] { accessSelection (component [0] / index [1] /
// indexRange [2]), alternateAccess } for a nested step.
constexpr SBerTag kSelectAlternate = ContextTag(0, true);
constexpr SBerTag kSelComponent = ContextTag(1);
constexpr SBerTag kSelIndex = ContextTag(2);
constexpr SBerTag kSelRange = ContextTag(3, true);
constexpr SBerTag kNestComponent = ContextTag(0);
constexpr SBerTag kNestIndex = ContextTag(1);
constexpr SBerTag kNestRange = ContextTag(2, true);
constexpr SBerTag kLowIndex = ContextTag(0);
constexpr SBerTag kNumberOfElements = ContextTag(1);

void EncodeRange(CBerWriter& w, SBerTag tag, const SAccessStep& s)
{
    std::size_t m = w.Begin(tag);
    w.WriteUnsigned(kLowIndex, s.index);
    w.WriteUnsigned(kNumberOfElements, s.count);
    w.End(m);
}

BerStatus DecodeUnsigned32(const SBerElement& el, SBerTag tag, std::uint32_t& out)
{
    if (el.tag != tag) return BerStatus::BadTag;
    std::uint64_t i = 0;
    MMS_TRY(DecodeUnsigned(el.content, i));
    if (i > 0xFFFFFFFFu) return BerStatus::BadValue;
    out = static_cast<std::uint32_t>(i);
    return BerStatus::Ok;
}

BerStatus DecodeRange(const CBerReader& outer, const SBerElement& el, SAccessStep& s)
{
    CBerReader range;
    MMS_TRY(outer.Enter(el, range));
    SBerElement low, number;
    MMS_TRY(range.Read(low));
    MMS_TRY(DecodeUnsigned32(low, kLowIndex, s.index));
    MMS_TRY(range.Read(number));
    MMS_TRY(DecodeUnsigned32(number, kNumberOfElements, s.count));
    if (!range.AtEnd()) return BerStatus::BadValue;
    s.isIndex = true;
    s.isRange = true;
    return BerStatus::Ok;
}

void EncodeSteps(CBerWriter& w, const std::vector<SAccessStep>& steps, std::size_t from)
{
    const SAccessStep& s = steps[from];
    if (from + 1 == steps.size()) {
        if (s.isRange) EncodeRange(w, kSelRange, s);
        else if (s.isIndex) w.WriteUnsigned(kSelIndex, s.index);
        else w.WriteString(kSelComponent, s.component);
        return;
    }
    std::size_t m = w.Begin(kSelectAlternate);
    if (s.isRange) EncodeRange(w, kNestRange, s);
    else if (s.isIndex) w.WriteUnsigned(kNestIndex, s.index);
    else w.WriteString(kNestComponent, s.component);
    std::size_t aa = w.Begin(Universal::kSequence);
    EncodeSteps(w, steps, from + 1);
    w.End(aa);
    w.End(m);
}

BerStatus DecodeSteps(CBerReader& aa, std::vector<SAccessStep>& steps)
{
    if (steps.size() >= kMaxAlternateDepth) return BerStatus::TooDeep;
    SBerElement el;
    MMS_TRY(aa.Read(el));
    SAccessStep s;
    if (el.tag == kSelRange) {
        MMS_TRY(DecodeRange(aa, el, s));
        steps.push_back(s);
        return aa.AtEnd() ? BerStatus::Ok : BerStatus::BadValue;
    }
    if (el.tag == kSelComponent || el.tag == kSelIndex) {
        if (el.tag == kSelIndex) {
            std::uint64_t i = 0;
            MMS_TRY(DecodeUnsigned(el.content, i));
            if (i > 0xFFFFFFFFu) return BerStatus::BadValue;
            s.isIndex = true;
            s.index = static_cast<std::uint32_t>(i);
        } else {
            std::string_view v;
            MMS_TRY(DecodeVisibleString(el.content, v));
            if (v.size() > kMaxIdentifier) return BerStatus::BadValue;
            s.component.assign(v);
        }
        steps.push_back(s);
        return aa.AtEnd() ? BerStatus::Ok : BerStatus::BadValue;
    }
    if (el.tag != kSelectAlternate) return BerStatus::BadTag;
    CBerReader nest;
    MMS_TRY(aa.Enter(el, nest));
    SBerElement sel;
    MMS_TRY(nest.Read(sel));
    if (sel.tag == kNestRange) {
        MMS_TRY(DecodeRange(nest, sel, s));
    } else if (sel.tag == kNestIndex) {
        std::uint64_t i = 0;
        MMS_TRY(DecodeUnsigned(sel.content, i));
        if (i > 0xFFFFFFFFu) return BerStatus::BadValue;
        s.isIndex = true;
        s.index = static_cast<std::uint32_t>(i);
    } else if (sel.tag == kNestComponent) {
        std::string_view v;
        MMS_TRY(DecodeVisibleString(sel.content, v));
        if (v.size() > kMaxIdentifier) return BerStatus::BadValue;
        s.component.assign(v);
    } else {
        return BerStatus::BadTag;
    }
    steps.push_back(s);
    CBerReader inner;
    MMS_TRY(nest.Enter(Universal::kSequence, inner));
    return DecodeSteps(inner, steps);
}

} // namespace

void EncodeVariableList(CBerWriter& w, const std::vector<SVariableRef>& vars)
{
    for (const SVariableRef& v : vars) {
        std::size_t seq = w.Begin(Universal::kSequence);
        EncodeTaggedObjectName(w, VaTag::kName, v.name);
        if (!v.alternate.empty()) {
            std::size_t aa = w.Begin(VaTag::kAlternateAccess);
            EncodeSteps(w, v.alternate, 0);
            w.End(aa);
        }
        w.End(seq);
    }
}

BerStatus DecodeVariableList(CBerReader& list, std::vector<SVariableRef>& vars)
{
    vars.clear();
    while (!list.AtEnd()) {
        if (vars.size() >= kMaxListItems) return BerStatus::TooMany;
        CBerReader seq;
        MMS_TRY(list.Enter(Universal::kSequence, seq));
        SVariableRef v;
        // Only the name form of VariableSpecification is served.
        MMS_TRY(DecodeTaggedObjectName(seq, VaTag::kName, v.name));
        if (seq.NextIs(VaTag::kAlternateAccess)) {
            CBerReader aa;
            MMS_TRY(seq.Enter(VaTag::kAlternateAccess, aa));
            MMS_TRY(DecodeSteps(aa, v.alternate));
        }
        if (!seq.AtEnd()) return BerStatus::BadValue;
        vars.push_back(std::move(v));
    }
    return BerStatus::Ok;
}

void EncodeVariableAccess(CBerWriter& w, const SVariableAccess& va)
{
    if (va.isListName) {
        EncodeTaggedObjectName(w, VaTag::kVariableListName, va.listName);
        return;
    }
    std::size_t m = w.Begin(VaTag::kListOfVariable);
    EncodeVariableList(w, va.variables);
    w.End(m);
}

BerStatus DecodeVariableAccess(CBerReader& r, SVariableAccess& va)
{
    va = SVariableAccess{};
    if (r.NextIs(VaTag::kVariableListName)) {
        va.isListName = true;
        return DecodeTaggedObjectName(r, VaTag::kVariableListName, va.listName);
    }
    CBerReader list;
    MMS_TRY(r.Enter(VaTag::kListOfVariable, list));
    return DecodeVariableList(list, va.variables);
}

} // namespace MmsKit::Mms
