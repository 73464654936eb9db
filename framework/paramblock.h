// Reading and writing the whole parameter block (blockformat.h) for every
// slot, each record through the effect's hooks.
#pragma once

#include <cstdint>

#include "blockformat.h"

// Writes the block; returns its length, or 0 (block untouched) with no slot in use.
uint32_t paramBlockWrite(uint8_t* block);
// Reads a block; a tag that matches no accepted format changes nothing.
void paramBlockRead(const uint8_t* block);
// The accepted format whose tag equals the block's, or null.
const BlockFormat* paramBlockFormatOf(const uint8_t* block);
