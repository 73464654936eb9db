// The groups of checks, in the order they run: the one list that running,
// --only and its help read.
#include "validate/checks.h"

namespace fxrack {

const Group* groups(int* count)
{
    static const Group all[] = {exportsGroup,    initGroup,    slotsGroup,   blockGroup,
                                processingGroup, threadsGroup, windowGroup,  speedGroup};
    *count = int(sizeof all / sizeof all[0]);
    return all;
}

const Group* groupNamed(const std::string& name)
{
    int count = 0;
    const Group* all = groups(&count);
    for (int i = 0; i < count; ++i)
        if (name == all[i].name)
            return &all[i];
    return nullptr;
}

std::string groupNamesText()
{
    int count = 0;
    const Group* all = groups(&count);
    std::string names;
    for (int g = 0; g < count; ++g)
        names += std::string(g ? ", " : "") + all[g].name;
    return names;
}

}  // namespace fxrack
