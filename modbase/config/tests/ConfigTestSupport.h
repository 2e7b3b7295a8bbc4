#pragma once
// Captures the error reports of the code under test (error id and text).
#include <string>
#include <vector>

#include "CallError.h"

class CReportCapture : public General::IErrorSink {
public:
    CReportCapture() { General::SetErrorSink(this); }
    ~CReportCapture() override { General::SetErrorSink(nullptr); }
    void ReportError(int errorId, int, int, int, const char*, const char*, const char* message) override
    {
        ids.push_back(errorId);
        texts.push_back(message != nullptr ? message : "");
    }
    bool Has(int id) const
    {
        for (int i : ids)
            if (i == id)
                return true;
        return false;
    }
    bool HasText(const std::string& text) const
    {
        for (const auto& t : texts)
            if (t.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<int> ids;
    std::vector<std::string> texts;
};
