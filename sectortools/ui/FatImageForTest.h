// FAT images for the FAT map tests, made by mkfs.fat and mtools: a file
// frag.bin written into the clusters a deleted a.bin left, so that its chain
// has two runs (FAT32: the free-cluster hint of the FSInfo sector is set
// back so that mtools reuses them), and the cluster lists mshowfat gives.
#pragma once

#include "testsupport/CommandOutput.h"
#include "testsupport/TempDir.h"

#include <regex>
#include <string>
#include <vector>

struct FatImageKind {
    int bits;
    int kilobytes;
    int sectorsPerCluster;
};

inline const FatImageKind kFatImageKinds[] = {{12, 4096, 4}, {16, 16384, 4}, {32, 40000, 1}};

// The shell commands that make f.img in the current folder, with a.bin
// (3,000 bytes) deleted, b.bin and frag.bin (both 9,000 bytes, the same bytes).
inline std::string FragmentedImageCommands(const FatImageKind& kind)
{
    const std::string fsinfoHint = kind.bits == 32 ? " && printf '\\003\\000\\000\\000' | dd of=f.img bs=1 "
                                                     "seek=1004 conv=notrunc status=none"
                                                   : "";
    return "export MTOOLS_SKIP_CHECK=1 && mkfs.fat -C -F " + std::to_string(kind.bits) + " -s " +
           std::to_string(kind.sectorsPerCluster) + " f.img " + std::to_string(kind.kilobytes) +
           " >/dev/null && head -c 3000 /dev/urandom > a.bin && head -c 9000 /dev/urandom > b.bin && "
           "mcopy -i f.img a.bin b.bin ::/ && mdel -i f.img ::/a.bin" +
           fsinfoHint + " && mcopy -i f.img b.bin ::/frag.bin";
}

// The clusters of a file as mshowfat lists them ("::/x <2-3> <9-11>").
inline std::vector<DWORD> MShowFatClusters(const std::string& image, const std::string& path)
{
    const std::string out = CommandOutput("MTOOLS_SKIP_CHECK=1 mshowfat -i '" + image + "' '::" + path + "'");
    std::vector<DWORD> clusters;
    const std::regex run("<([0-9]+)(?:-([0-9]+))?>");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), run); it != std::sregex_iterator(); ++it) {
        const DWORD first = (DWORD)std::stoul((*it)[1]);
        const DWORD last = (*it)[2].matched ? (DWORD)std::stoul((*it)[2]) : first;
        for (DWORD c = first; c <= last; ++c)
            clusters.push_back(c);
    }
    return clusters;
}
