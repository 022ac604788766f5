// One root-level stream of a compound file held in memory (version 3 or 4
// sectors, mini streams included). Every sector number, chain and size is
// checked against the file; a damaged file gives false, never a read past it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool ReadCompoundStream(const uint8_t* file, size_t size, const std::u16string& name, std::vector<uint8_t>& out);
