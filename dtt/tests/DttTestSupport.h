// Helpers of the data type tree tests: the in-process host, the sample SCL
// files, and building databases from them in this process.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Orvanta::Korvelan::Scl {
class CDocument;
}

namespace DttTest {

// Run directory of this test process's host.
std::string RunDirectory();
std::string DataPath(const std::string& name);
std::string ReadText(const std::string& path);
std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Host path ("/main/...") to the Linux path below the run directory.
std::string HostFile(const std::string& modulePath);
std::uint32_t Sid(const char* text);

// Reads the SCL sample and feeds its types to an emptied builder (DATypes
// first); false when the document cannot be read or a node is refused.
bool FeedBuilder(Orvanta::Korvelan::Scl::CDocument& document, const std::string& sclFile, bool withEnums);
// The file image ("DttDB.bin" layout) of what the packer holds; clears it.
std::vector<std::uint8_t> PackToFileImage();

// Returns the builder, the data type tree and the enumeration types to their
// unloaded state and removes the regions they were published in, so the next
// test packs, attaches and exports as in a fresh process.
void ResetDataBases();

// Tests that load or build a database leave the process as they found it.
class CDataBaseTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetDataBases(); }
};

}  // namespace DttTest
