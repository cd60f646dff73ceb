// Runs a fuzz target over every file of its corpus folder, so that each build (sanitizers
// and the cross build included) replays the inputs that were found once.

#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/fileio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv)
{
    int runs = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::string> files;
        if (DIR *d = opendir(argv[i])) {
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.')
                    files.push_back(std::string(argv[i]) + "/" + e->d_name);
            closedir(d);
        } else {
            files.push_back(argv[i]);
        }
        for (const std::string &f : files) {
            std::string data;
            if (qv_read_file(f.c_str(), &data) != 0) {
                std::fprintf(stderr, "cannot read %s\n", f.c_str());
                return 1;
            }
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(data.data()), data.size());
            ++runs;
        }
    }
    std::printf("%d inputs replayed\n", runs);
    return 0;
}
