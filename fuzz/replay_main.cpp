// Runs a fuzz target once over each file of the folders and files named on
// its command line, as libFuzzer would run it over a corpus: a plain program
// built by the normal compiler, without libFuzzer, so that CTest replays
// every corpus and reproducer in each build. Exits 0 when every input ran
// (a broken property aborts inside the target), 1 when a named folder or
// file is missing or unreadable, or when no input was found at all.

#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace
{

bool runFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    std::fprintf(stderr, "replaying %s (%zu bytes)\n", path.c_str(), bytes.size());
    // A copy of its own, as libFuzzer gives: a read past the end shows under
    // AddressSanitizer.
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(data.empty() ? nullptr : data.data(), data.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER_OR_FILE...\n", argv[0]);
        return 1;
    }
    bool ok = true;
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path named(argv[i]);
        std::error_code error;
        if (std::filesystem::is_regular_file(named, error)) {
            ok = runFile(named) && ok;
            ++inputs;
            continue;
        }
        if (!std::filesystem::is_directory(named, error)) {
            std::fprintf(stderr, "no folder or file %s\n", argv[i]);
            ok = false;
            continue;
        }
        // In name order, so that a failure names the same input every time.
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(named, error))
            if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            ok = runFile(file) && ok;
            ++inputs;
        }
    }
    if (inputs == 0) {
        std::fprintf(stderr, "no inputs to replay\n");
        ok = false;
    }
    std::fprintf(stderr, "%d inputs replayed\n", inputs);
    return ok ? 0 : 1;
}
