// CRC-32 (reflected 0xEDB88320), shared by the archive readers.
#pragma once

#include <cstddef>
#include <cstdint>

// Continues crc (0 to start) over the bytes.
uint32_t UpdateCrc32(uint32_t crc, const void* data, size_t length);
