// Several inputs rendered into one folder: each input a render of its own in
// a child fxrack process (a library keeps its state per process), as many
// at once as the machine has cores, each output under its input's name and
// replaced as a single render replaces it.
#pragma once

#include <string>
#include <vector>

namespace fxrack {

struct BatchJob {
    std::string input, output;
    std::string refusal;  // why it is not rendered at all, or empty
};

// The jobs for `inputs` into `folder`: each output the folder and the
// input's file name. An input that is its own output, an input given twice
// and two inputs of one name are refused, each job on its own.
std::vector<BatchJob> batchJobs(const std::vector<std::string>& inputs, const std::string& folder);

// Runs `render` for each job with `arguments` (the plug-in, then the
// options; the job's input and output go after the plug-in), `parallel` at
// once. One line per file: its summary on stdout, or its error on stderr;
// its notices before it on stderr. Returns the worst exit code of the files.
int runBatch(const std::vector<BatchJob>& jobs, const std::vector<std::string>& arguments, int parallel,
             bool quiet);

// The processors the machine has, at least 1.
int machineCores();

}  // namespace fxrack
