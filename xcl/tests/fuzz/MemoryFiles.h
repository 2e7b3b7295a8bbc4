// A file-system binding over memory, so that the fuzz targets run the real
// readers and writers without touching the disk.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace XclFuzz {

void InstallMemoryFiles();
void PutFile(const std::string& name, const std::uint8_t* data, std::size_t size);
const std::vector<std::uint8_t>* GetFile(const std::string& name);

}  // namespace XclFuzz
