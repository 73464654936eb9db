// fxrack params: a parameter block printed for people.
#include "params/params.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/hostfiles.h"
#include "core/options.h"
#include "core/paramsfile.h"
#include "core/report.h"
#include "paramsettings.h"
#include "paramtext.h"
#include "slots.h"
#include "suitetables.h"

namespace fxrack {

namespace {

// A block file for people: its tag, then each slot in use as the --set line
// that makes its record, which a settings file can hold.

}  // namespace

// Works from the file's bytes alone and loads no plug-in, so the block is read in the format it
// was saved in, which may be older than the table's current one.
int runParams(int argc, char** argv)
{
    std::vector<std::string> positional;
    CommandLine line("params", argc, argv, OptionTable{nullptr, 0});
    while (line.next())
        positional.push_back(line.text());
    if (!line.expect(positional, {"FILE.blk"}))
        return fail(line.error());
    const std::string path = positional[0];
    std::vector<uint8_t> bytes;
    ParamsFile file;
    std::string why;
    if (!readFileBytes(path, &bytes, &why) || !takeParamsFile(path, std::move(bytes), &file, &why))
        return fail(why);
    // Settings text has no tag or records to take apart, so it is turned away before the block is
    // touched.
    if (file.isText)
        return fail(path + ": settings text, not a parameter block; it prints as it stands");
    const std::string tag = blockTag(file.block);
    const BlockFormat* format = blockFormatFor(tag.c_str());
    const ParamTable* table = tableOfBlockFormat(tag.c_str());
    // Both are needed: the format says where the records lie, the table gives the values their
    // names.
    if (!format || !table)
        return fail(path + ": block tag \"" + tag + "\" is none that fxrack has parameter names for");
    std::string inUse;
    for (int s = 0; s < format->slotsCovered; ++s)
        if (file.block[blockFlagsOffset + s] == 1)
            inUse += (inUse.empty() ? "" : " ") + std::to_string(s);
    const std::string current = currentFormat(*table).tag;
    // The temporary strings behind these c_str() calls live until the whole printf call has ended.
    std::printf("# block \"%s\"%s, %s\n", tag.c_str(),
                tag == current ? "" : (" (an older format of \"" + current + "\")").c_str(),
                inUse.empty() ? "no slot in use" : ("slots in use: " + inUse).c_str());
    for (int s = 0; s < format->slotsCovered; ++s) {
        if (file.block[blockFlagsOffset + s] != 1)
            continue;
        std::vector<const ParamRow*> outside;
        // Records lie one after another from recordStart: with a start of 100 and a size of 40,
        // slot 2 would begin at byte 180.
        const uint8_t* record = file.block.data() + format->recordStart + size_t(format->recordSize) * s;
        const std::vector<std::string> settings = recordSettings(*table, *format, record, &outside);
        std::printf("# slot %d\n%s\n", s, setOptionsLine(settings).c_str());
        // Values out of range are still printed in the line above; the notices come in addition,
        // one for each row.
        for (const ParamRow* row : outside)
            notice(path + ": slot " + std::to_string(s) + ": " + row->name + " lies outside " + paramRangeText(*row));
    }
    return 0;
}

}  // namespace fxrack
