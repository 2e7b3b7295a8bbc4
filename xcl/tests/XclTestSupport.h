// Test helpers: the element factory of the schema binding, captured error
// reports and scratch files.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CNode.h"
#include "CStringIdConverter.h"
#include "IStringTableProvider.h"
#include "SchemaFactory.h"
#include "XclError.h"

namespace XclTest {

struct tReport {
    std::string message;
    std::string place;
    std::uint32_t code;
    std::int64_t data;
    std::uint32_t pass;
};

inline std::vector<tReport>& Reports()
{
    static std::vector<tReport> reports;
    return reports;
}

inline void Capture(const std::string& m, const std::string& p, std::uint32_t c, const Orvanta::Korvelan::Scl::CNode*,
                    std::int64_t d, std::uint32_t pass)
{
    Reports().push_back({m, p, c, d, pass});
}

// Installs the generated factory, the add-on table and the report capture.
class CXclFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Orvanta::Korvelan::Scl::InstallSchemaElementFactory();
        Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->SetStringTableProvider(
            &Orvanta::Korvelan::Scl::CAddOnStringTable::GetInstance());
        Reports().clear();
        Orvanta::Korvelan::Scl::SetErrorCallback(&Capture);
        m_dir = std::filesystem::temp_directory_path() /
                ("xcl_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override
    {
        Orvanta::Korvelan::Scl::SetErrorCallback(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    static bool Reported(const std::string& text)
    {
        for (const tReport& r : Reports()) {
            if (r.message.find(text) != std::string::npos) return true;
        }
        return false;
    }
    static std::vector<std::uint8_t> ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static void WriteText(const std::string& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    std::filesystem::path m_dir;
};

}  // namespace XclTest
