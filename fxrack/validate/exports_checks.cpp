// The exports: every name with its ordinal, and only system DLLs imported.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>

#include "validate/check_text.h"
#include "core/hostlib.h"
#include "core/loader.h"
#include "validate/checks.h"

namespace fxrack {

namespace {

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

Verdict exportNames(const Options& o, int)
{
    std::string why;
    HMODULE module = loadLibrary(o.plugin, &why);
    if (!module)
        return fail(why);
    const std::vector<ExportEntry> exports = moduleExports(module);
    std::vector<std::string> missing, wrong, extra;
    for (const FXExportName& expected : fxExportNames) {
        auto found = std::find_if(exports.begin(), exports.end(),
                                  [&](const ExportEntry& e) { return e.name == expected.name; });
        if (found == exports.end())
            missing.push_back(expected.name);
        else if (found->ordinal != expected.ordinal)
            wrong.push_back(std::string(expected.name) + " @" + std::to_string(found->ordinal) + " (expected @" +
                            std::to_string(expected.ordinal) + ")");
    }
    for (const ExportEntry& e : exports)
        if (std::none_of(std::begin(fxExportNames), std::end(fxExportNames),
                         [&](const FXExportName& n) { return e.name == n.name; }))
            extra.push_back(e.name);
    FreeLibrary(module);
    if (!missing.empty())
        wrong.insert(wrong.begin(), "missing " + joined(missing));
    if (!wrong.empty())
        return fail(joined(wrong));
    if (!extra.empty())
        return warn("the twenty names at their ordinals, and also " + joined(extra));
    return pass("the twenty names at their ordinals");
}

// A DLL counts as a system DLL when the loader took it from the system folder.
Verdict systemImports(const Options& o, int)
{
    std::string why;
    HMODULE module = loadLibrary(o.plugin, &why);
    if (!module)
        return fail(why);
    char systemFolder[MAX_PATH];
    GetSystemDirectoryA(systemFolder, sizeof systemFolder);
    const std::string folder = upper(systemFolder) + "\\";
    std::vector<std::string> imports = moduleImports(module), others;
    for (const std::string& dll : imports) {
        HMODULE loaded = GetModuleHandleA(dll.c_str());
        const std::string path = loaded ? upper(modulePath(loaded)) : "";
        if (path.rfind(folder, 0) != 0 || path.find('\\', folder.size()) != std::string::npos)
            others.push_back(dll);
    }
    FreeLibrary(module);
    if (!others.empty())
        return warn("imports from libraries a host may lack: " + joined(others));
    return pass(joined(imports));
}

const Check exportChecks[] = {{"exports.names", exportNames, 0}, {"exports.imports", systemImports, 0}};

}  // namespace

const Group exportsGroup{"exports", exportChecks, 2, false};

}  // namespace fxrack
