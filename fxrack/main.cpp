// fxrack: drives a plug-in the way the host does, from the command line.
// The table of commands and the dispatch; each command lives in its folder.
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
#include "core/pluginguard.h"
#include "core/report.h"
#include "info/info.h"
#include "params/params.h"
#include "play/play.h"
#include "plot/plot.h"
#include "render/render.h"
#include "validate/validate.h"
#include "window/window.h"

using namespace fxrack;

namespace {

constexpr const char* version = "fxrack 1.1";

// Every command: its name, what runs it, its usage lines, its help and its
// options, whose lines the help lists.
struct Command {
    const char* name;
    // Receives the arguments after the command's name, so argv[0] is the first of them, and
    // returns the exit code.
    int (*run)(int argc, char** argv);
    // Each usage text ends in a newline, because printUsage() joins them without adding one.
    const char* synopsis;
    const char* help;
    // A command without options has a null table of length 0, as params does.
    OptionTable options;
};

// Dispatch, usage and help all read this table, so a new command needs just a row here. The usage
// text lists the commands in this order.
const Command commands[] = {
    {"info", runInfo, "  fxrack info PLUGIN.dll [--params] [--presets]\n",
     "Lists the library's exports and their ordinals, the effect's name and the tag of\n"
     "the block it writes.\n",
     infoOptionTable},
    {"params", runParams, "  fxrack params FILE.blk\n",
     "Prints a parameter block for people: a line naming its tag and the slots in use,\n"
     "then each slot in use as the --set options that make its record. One slot's\n"
     "line, kept in a file, is a settings file that --params reads.\n",
     OptionTable{nullptr, 0}},
    {"render", runRender,
     "  fxrack render PLUGIN.dll IN.wav OUT.wav [--preset NAME] [--set NAME=VALUE]... [--params FILE]\n"
     "                [--save-params FILE] [--slot N] [--buffer FRAMES] [--start POSITION]\n"
     "                [--tail SECONDS] [--stereo]\n"
     "  fxrack render PLUGIN.dll IN.wav OUT.wav [options] + PLUGIN.dll [options]...\n"
     "  fxrack render PLUGIN.dll IN.wav... --into DIR [--jobs N] [options]\n",
     "Renders IN.wav through a slot of the plug-in into OUT.wav, as the host does.\n"
     "16-, 24-, 32-bit PCM and 32-bit float WAV and RF64, mono or stereo. OUT.wav is\n"
     "written beside itself under a temporary name and replaced only when the render\n"
     "has succeeded; files longer than 4 GiB are written as RF64. IN.wav - reads\n"
     "standard input; OUT.wav - writes standard output, with the summary on stderr;\n"
     "from a pipe into a pipe the audio streams a buffer at a time. A chain joins\n"
     "plug-ins with +, each with its own options, in the order they process.\n",
     renderOptionTable},
    {"shot", runShot,
     "  fxrack shot PLUGIN.dll OUT.png [--slot N] [--track N] [--preset NAME] [--set NAME=VALUE]...\n"
     "              [--params FILE]\n",
     "Saves a PNG of a slot's setup window as the host opens it (needs a display).\n", shotOptionTable},
    {"gui", runGui,
     "  fxrack gui PLUGIN.dll [--slot N] [--track N] [--preset NAME] [--set NAME=VALUE]...\n"
     "             [--params FILE] [--save-params FILE]\n",
     "Opens a host window with the slot's setup window and logs every notification;\n"
     "--save-params saves the block when the window closes.\n",
     guiOptionTable},
    {"play", runPlay,
     "  fxrack play PLUGIN.dll IN.wav [--out HEARD.wav] [--slot N] [--track N] [--preset NAME]\n"
     "              [--set NAME=VALUE]... [--params FILE] [--save-params FILE] [--buffer FRAMES] [--start POSITION]\n"
     "              [--tail SECONDS] [--stereo] [--loop] [--no-window] [--hold] [--device NAME|none]\n"
     "  fxrack play PLUGIN.dll IN.wav [options] + PLUGIN.dll [options]...\n",
     "Plays IN.wav through the plug-in live while its setup window is edited, as the\n"
     "host plays. Space pauses and q stops while the window lets the keys through;\n"
     "Ctrl+C always stops.\n",
     playOptionTable},
    {"plot", runPlot,
     "  fxrack plot PLUGIN.dll OUT.png [--preset NAME] [--set NAME=VALUE]... [--params FILE] [--slot N]\n"
     "              [--rate HZ] [--size WxH] [--data OUT.csv]\n",
     "Draws what a setting does, measured through a slot of the plug-in, each pass in\n"
     "a freshly loaded library.\n",
     plotOptionTable},
    {"validate", runValidate,
     "  fxrack validate PLUGIN.dll [--quick] [--only GROUP,...] [--json REPORT.json] [--min-speed FACTOR]\n"
     "                  [--timeout SECONDS] [--stall SECONDS]\n",
     "Checks that a library keeps the plug-in interface's contract, one line per check,\n"
     "each group of checks in a child process; exits 1 when a check failed.\n",
     validateOptionTable},
};

// The stream is the caller's choice: stdout when help was asked for, stderr when the command is
// missing.
void printUsage(FILE* to)
{
    std::string text = "usage:\n";
    for (const Command& c : commands)
        text += c.synopsis;
    text += "  fxrack COMMAND --help | --version\n"
            "options of every command: --quiet (errors and clipping warnings only)\n" +
            exitCodesText();
    // Written with fputs, so that a percent sign in a help text is not taken for a format.
    std::fputs(text.c_str(), to);
}

}  // namespace

int main()
{
    // Reporting, the plug-in guard and the interrupt handling are set up before the dispatch, as
    // the commands that load a plug-in all start from there.
    startReporting();
    guardPluginRuns(exitPluginFailed, exitInterrupted);
    catchInterrupts();
    // UTF-8 arguments from the wide command line, so that any file name works.
    std::vector<std::string> args = utf8Arguments();
    // Drops the program's own name, which leaves the command at index 0. The list must hold at
    // least one entry, since erasing from an empty vector is undefined.
    args.erase(args.begin());
    // --quiet is taken out wherever it stands, so no command has to know it. erase() invalidates
    // the iterator and returns the next one, which is why only the other branch steps forward.
    for (auto a = args.begin(); a != args.end();) {
        if (*a == "--quiet" || *a == "-q") {
            setQuiet(true);
            a = args.erase(a);
        } else {
            ++a;
        }
    }
    // These pointers lead into the strings of args, so args must not be changed or resized from
    // here on.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // Closes the list with a null pointer, as a C argv has it; argc does not count it.
    argv.push_back(nullptr);
    const int argc = int(args.size());

    if (argc < 1) {
        printUsage(stderr);
        return exitBadInput;
    }
    const std::string command = argv[0];
    // Matched ahead of the table and without a row in it, so the usage text does not show this
    // command.
    if (command == validateGroupCommand)
        return runValidateGroup(argc - 1, argv.data() + 1);
    if (command == "-h" || command == "--help" || command == "help") {
        printUsage(stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("%s\n", version);
        return 0;
    }
    for (const Command& c : commands) {
        if (command != c.name)
            continue;
        // The search starts after the command's name and ends before the closing null pointer,
        // which strcmp could not take. Help asked for anywhere in the line wins over running the
        // command, so "render --help" needs no files.
        const bool helpAsked = std::any_of(argv.begin() + 1, argv.end() - 1, [](const char* a) {
            return std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0;
        });
        if (helpAsked) {
            const std::string help = std::string("usage:\n") + c.synopsis + "\n" + c.help + "\noptions:\n" +
                                     optionHelp(c.options) + "\n" + exitCodesText();
            std::fputs(help.c_str(), stdout);
            return 0;
        }
        // Passes on what follows the command: for "info a.dll --params" argc is 3, and runInfo()
        // gets 2 arguments starting with "a.dll".
        return c.run(argc - 1, argv.data() + 1);
    }
    // Reached only when no row has this name, as a matching row returns from inside the loop.
    return fail("unknown command \"" + command + "\" (fxrack --help lists the commands)");
}
