// Replays a libFuzzer corpus through LLVMFuzzerTestOneInput for builds without libFuzzer.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Runs the fuzz target once for each file named on the command line and for the entries of each
// named directory, then reports through the exit status. The target's return value is ignored, so
// a finding shows only when the target ends the process.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static int replayFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return 0;
}

int main(int argc, char** argv) {
    int failures = 0;
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        struct stat st {};
        if (stat(argv[i], &st) != 0) {
            std::fprintf(stderr, "missing %s\n", argv[i]);
            return 1;
        }
        if (!S_ISDIR(st.st_mode)) {
            failures += replayFile(argv[i]);
            ++inputs;
            continue;
        }
        DIR* dir = opendir(argv[i]);
        if (dir == nullptr) return 1;
        while (dirent* entry = readdir(dir)) {
            // Skips "." and ".." along with hidden files.
            if (entry->d_name[0] == '.') continue;
            failures += replayFile(std::string(argv[i]) + "/" + entry->d_name);
            ++inputs;
        }
        closedir(dir);
    }
    std::printf("replayed %d inputs\n", inputs);
    // No inputs counts as failure, so an empty corpus directory cannot pass. Unopenable files are
    // counted too: three files with one unreadable print 3 and exit with 1.
    return failures == 0 && inputs > 0 ? 0 : 1;
}
