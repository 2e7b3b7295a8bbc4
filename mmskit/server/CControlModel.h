// Select records of the control model: which association has selected
// which control object (select-before-operate). A write of an operate leaf
// goes through Operate(): with a select record of the writing association the
// program's hook completes the leaf and the record is freed; without one the
// leaf fails with object-access-denied. Records of an association go with it.
//
// Runs on the server task only.
#pragma once

#include "CLeafCall.h"

#include <string>
#include <vector>

namespace MmsKit::Server {

class CControlModel {
public:
    using Hook = void (*)(CLeafCall& call);

    void SetHook(Hook hook) { m_hook = hook; }
    // Records a select of the control object ("dom/item" cut before "$Oper",
    // "$SBOw" or "$Cancel") by an association. 0, or -1 when another
    // association holds it.
    int Select(int conn, const std::string& object);
    bool IsSelected(int conn, const std::string& object) const;
    void Release(int conn, const std::string& object);
    void AssociationLost(int conn);
    // The control object of a written leaf: variable reference cut at the
    // first "$Oper", "$SBOw" or "$Cancel" component.
    static std::string ObjectOf(const CLeafCall& call);
    // Handles a write leaf of an operate structure (see above).
    void Operate(CLeafCall& call);

private:
    struct SRecord {
        int conn;
        std::string object;
    };
    std::vector<SRecord> m_records;
    Hook m_hook = nullptr;
};

// Reference text of a control object as reports name it: "/" + name (VMD),
// domain + "/" + name, or "@/" + name (association). 0, or 1 with an empty
// text when the reference would reach 130 characters.
int BuildControlObjectReference(const SVariable& variable, const std::string& name, std::string& out);

} // namespace MmsKit::Server
