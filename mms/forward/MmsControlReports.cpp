#include "MmsControlReports.h"

#include "MmsDataCodec.h"

namespace MMS {

namespace Mms = MmsKit::Mms;

namespace {

Mms::SVariableRef LastApplErrorRef()
{
    Mms::SVariableRef r;
    r.name.scope = Mms::Scope::Vmd;
    r.name.item = kLastApplErrorName;
    return r;
}

} // namespace

Mms::SMmsData MmsLastApplErrorData(const SLastApplError& e)
{
    Mms::SMmsData orIdent;
    orIdent.kind = Mms::DataKind::OctetString;
    orIdent.bytes.assign(e.orIdent.begin(), e.orIdent.size() > 64 ? e.orIdent.begin() + 64 : e.orIdent.end());
    return Mms::SMmsData::Struct({
        Mms::SMmsData::Text(e.controlObject),
        Mms::SMmsData::Int(e.error),
        Mms::SMmsData::Struct({Mms::SMmsData::Int(e.orCat), orIdent}),
        Mms::SMmsData::Uint(e.ctlNum),
        Mms::SMmsData::Int(e.addCause),
    });
}

int MmsSendLastApplError(MmsKit::Server::CMmsServer& server, int conn, const SLastApplError& e)
{
    Mms::SVariableAccess access;
    access.variables.push_back(LastApplErrorRef());
    const Mms::SAccessResult result{true, 0, MmsLastApplErrorData(e)};
    return server.SendInformationReport(conn, access, [&](MmsKit::CBerWriter& w) { Mms::EncodeAccessResult(w, result); });
}

int MmsSendCommandTermination(MmsKit::Server::CMmsServer& server, int conn, const std::string& domain,
                              const std::string& operItem, const SLastApplError* negative)
{
    MmsKit::CVmd& vmd = server.Vmd();
    MmsKit::SDomain* d = vmd.FindDomain(domain);
    MmsKit::SSubVariable oper;
    if (d == nullptr || vmd.FindSubVariable(MmsKit::Scope::Domain, d, operItem, oper) != 0 || oper.variable == nullptr)
        return -1;
    Mms::SVariableRef operRef;
    operRef.name.scope = Mms::Scope::Domain;
    operRef.name.domain = domain;
    operRef.name.item = operItem;
    Mms::SVariableAccess access;
    if (negative) access.variables.push_back(LastApplErrorRef());
    access.variables.push_back(operRef);
    return server.SendInformationReport(conn, access, [&](MmsKit::CBerWriter& w) {
        if (negative) Mms::EncodeAccessResult(w, {true, 0, MmsLastApplErrorData(*negative)});
        MmsKit::EncodeData(oper.variable->type, oper.element, oper.variable->data, oper.variable->dataSize, w, 0);
    });
}

} // namespace MMS
