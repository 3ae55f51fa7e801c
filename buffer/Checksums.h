// The sums the command line reports of an image and of the chip.
#pragma once

#include <QString>

#include <cstdint>
#include <span>

namespace zelno::buffer {

// The common CRC-32 (reflected, polynomial 0xEDB88320, init and final xor 0xFFFFFFFF):
// "123456789" gives 0xCBF43926.
uint32_t crc32(std::span<const uint8_t> bytes);
// SHA-256 as 64 lower-case hex digits.
QString sha256Hex(std::span<const uint8_t> bytes);

} // namespace zelno::buffer
