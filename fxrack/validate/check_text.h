// Pieces of the checks' messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fxrack {

// The host record's field at a byte offset, for messages.
std::string recordFieldAt(size_t offset);

std::string hex(uint32_t value);
// "a, b, c"
std::string joined(const std::vector<std::string>& items);

}  // namespace fxrack
