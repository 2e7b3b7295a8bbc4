#pragma once
// Reader of the trace configuration file "/main/hd2/trace/trace.tcf" (a
// binary Dcl document of the tcf namespace). Made once per activation.
#include <string>

#include "CDocument.h"

namespace ServiceSystem {

class CTofWriter;
class CTraceConfig;

class CTcfNode : public Orvanta::Korvelan::Scl::CDocument {
public:
    explicit CTcfNode(std::string fileName = "/main/hd2/trace/trace.tcf") : m_FileName(std::move(fileName)) {}

    // Takes this module's session settings into the writer and the shared
    // configuration. 0 done, 1 file not readable, 2 no tcf:TCF root or no
    // base:DclHeader, 5 no configuration, -1 no tcf:HWComponents for the
    // module's component.
    int ReadConfig(CTofWriter& writer, CTraceConfig& config);
    // Why the last ReadConfig answered 1 or 2: the file name and the reason
    // ("... is empty", the reader's first report ...); empty otherwise.
    const std::string& GetFailure() const { return m_Failure; }

private:
    // The reason a read of the file failed, found after the fact.
    std::string WhyUnreadable(const std::string& readerReport) const;

    std::string m_FileName;
    std::string m_Failure;
    bool m_Loaded = false;
};

} // namespace ServiceSystem
