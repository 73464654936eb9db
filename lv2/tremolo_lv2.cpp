/*
 * Describes the effect with one constant whose row-name list ends in nullptr.
 */
#include "lv2effect.h"

namespace {
const char* const continuous[] = {"modSpeed", nullptr};
}

const Lv2Effect lv2Effect = {
    .fadesSettings = true,
    .continuousRows = continuous,
};
