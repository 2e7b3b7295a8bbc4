// Parser controller for large files with little memory: under each parent it
// keeps one element object per element name and reuses it, handing each
// element to a node processor after its attributes and text are read.
#pragma once
#include <string>

#include "CParserController.h"

namespace Orvanta::Korvelan::Scl {

class INodeProcessor {
public:
    virtual ~INodeProcessor() = default;
    // Result code; 0 to go on.
    virtual tXclResult ProcessNode(CNode* node) = 0;
};

class CThinParserController : public CParserController {
public:
    CThinParserController(INodeProcessor* processor, bool writeMode, std::uint32_t kind, std::uint32_t encoding,
                          bool flag);
    ~CThinParserController() override = default;
    tXclResult ReadFile(const std::string& fileName);
    tXclResult ProcessOpenTag(std::uint16_t nameId, const tNodeCapacity& counts, CNode* parent) override;

private:
    INodeProcessor* m_pProcessor;
};

}  // namespace Orvanta::Korvelan::Scl
