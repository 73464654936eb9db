// Runs a fuzz target without libFuzzer, as a test: every seed file of the
// folders given, then seeds changed at random (bytes flipped or set to edge
// values, runs of bytes cut, copied or spliced from another seed) and inputs
// of random bytes. The same sequence every time, so a failure repeats; it
// stops after RUNS inputs or SECONDS, whichever comes first.
//   usage: TARGET RUNS SECONDS [SEED_FOLDER...]
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
using Input = std::vector<uint8_t>;

// The input being run, kept in a file when a check aborts, as libFuzzer
// keeps its crashes: `TARGET 1 1 FOLDER` with the file alone in FOLDER runs it again.
const Input* current;
const char* targetName;

void keepFailingInput(int)
{
    const std::string name = std::string("failure-") + std::filesystem::path(targetName).filename().string();
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fwrite(current->data(), 1, current->size(), f);
        std::fclose(f);
        std::fprintf(stderr, "the failing input is in %s\n", name.c_str());
    }
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

std::vector<Input> readSeeds(int count, char** folders)
{
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < count; ++i) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folders[i], error))
            if (entry.is_regular_file())
                files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<Input> seeds;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return seeds;
}

Input mutated(Input input, const std::vector<Input>& seeds, std::mt19937& random)
{
    static const uint8_t edges[] = {0, 1, 2, 0x7f, 0x80, 0xfe, 0xff};
    for (int n = 1 + random() % 6; n > 0; --n) {
        const size_t at = input.empty() ? 0 : random() % input.size();
        switch (random() % 6) {
        case 0:
            if (!input.empty())
                input[at] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
        case 1:
            if (!input.empty())
                input[at] = edges[random() % std::size(edges)];
            break;
        case 2:
            if (!input.empty())
                input.erase(input.begin() + at, input.begin() + std::min(input.size(), at + 1 + random() % 16));
            break;
        case 3: {  // a run of the input repeated
            const size_t length = std::min<size_t>(input.size() - std::min(at, input.size()), 1 + random() % 64);
            const Input run(input.begin() + at, input.begin() + at + length);
            input.insert(input.begin() + at, run.begin(), run.end());
            break;
        }
        case 4:
            if (!seeds.empty()) {  // the tail of another seed
                const Input& other = seeds[random() % seeds.size()];
                const size_t from = other.empty() ? 0 : random() % other.size();
                input.resize(at);
                input.insert(input.end(), other.begin() + from, other.end());
            }
            break;
        default:
            input.push_back(static_cast<uint8_t>(random()));
            break;
        }
    }
    return input;
}
}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 2000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(argc > 2 ? std::atoi(argv[2]) : 5);
    const std::vector<Input> seeds = readSeeds(argc > 3 ? argc - 3 : 0, argv + 3);
    std::mt19937 random(20261218);
    targetName = argv[0];
    std::signal(SIGABRT, keepFailingInput);
    int run = 0;
    for (; run < runs && std::chrono::steady_clock::now() < deadline; ++run) {
        Input input;
        if (run < int(seeds.size()))
            input = seeds[run];
        else if (!seeds.empty() && random() % 8 != 0)
            input = mutated(seeds[random() % seeds.size()], seeds, random);
        else
            for (input.resize(random() % 3000); auto& b : input)
                b = static_cast<uint8_t>(random());
        current = &input;
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%d inputs (%zu seeds) run and checked\n", run, seeds.size());
    return 0;
}
