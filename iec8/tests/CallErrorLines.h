#pragma once
// The CallError lines the process makes while an instance lives.
#include <string>
#include <vector>

#include "HostOutput.h"

namespace MMS::Testing {

class CErrorLines : public General::IHostOutput {
public:
    CErrorLines() { General::SetHostOutput(this); }
    ~CErrorLines() override { General::SetHostOutput(nullptr); }
    CErrorLines(const CErrorLines&) = delete;
    CErrorLines& operator=(const CErrorLines&) = delete;
    void TraceLine(const char* service, int, const char* line) override
    {
        if (std::string(service) == "CallError") lines.emplace_back(line);
    }
    void ConsolePrint(const char*) override {}
    // How many lines hold the text.
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& l : lines) n += l.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    std::vector<std::string> lines;
};

}  // namespace MMS::Testing
