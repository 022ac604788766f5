// Feeds every file of the corpus folders named on the command line to the
// fuzz entry once; the replay passes when nothing crashes.
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static int Replay(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    return 1;
}

int main(int argc, char** argv)
{
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        struct stat st;
        if (stat(argv[i], &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            DIR* dir = opendir(argv[i]);
            if (!dir)
                continue;
            while (dirent* e = readdir(dir)) {
                if (e->d_name[0] == '.')
                    continue;
                count += Replay(std::string(argv[i]) + "/" + e->d_name);
            }
            closedir(dir);
        } else {
            count += Replay(argv[i]);
        }
    }
    std::printf("replayed %d inputs\n", count);
    return 0;
}
