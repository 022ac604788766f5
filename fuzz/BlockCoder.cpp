// Block coder: the first byte chooses what the rest is fed to. 0, 1 and 2
// decode it as a version 2, version 1 or fixed-table block; 3 codes it and
// decodes it again. Whatever decodes must code and decode back to itself.
#include "core/BlockCoder.h"

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Puts one plain block through the three codings in turn, reusing the same buffers. Empty and
// oversized blocks return at once, so the checks below hold for sizes 1 to kMaxPlainLength only.
void RoundTrip(const BYTE* data, size_t size)
{
    if (size == 0 || size > CBinBlockCoder::kMaxPlainLength)
        return;
    CBinBlockCoder coder;
    std::vector<BYTE> coded;
    std::vector<BYTE> back;
    // Encode may refuse a block, but only with CodeTooLong; any other failure aborts.
    if (coder.Encode(data, size, coded)) {
        Check(coder.Decode(coded.data(), coded.size(), back));
        // The size is compared first, so std::equal never reads past the end of data.
        Check(back.size() == size && std::equal(back.begin(), back.end(), data));
    } else {
        Check(coder.GetFailure() == BlockCodeFailure::CodeTooLong);
    }
    if (coder.EncodeV1(data, size, coded)) {
        Check(coder.DecodeV1(coded.data(), coded.size(), back));
        Check(back.size() == size && std::equal(back.begin(), back.end(), data));
    } else {
        Check(coder.GetFailure() == BlockCodeFailure::CodeTooLong);
    }
    CFixedTableCoder fixed;
    // Unlike the two codings above, the fixed table has no accepted refusal: each block that gets
    // here must encode.
    Check(fixed.Encode(data, size, coded));
    Check(fixed.Decode(coded.data(), coded.size(), back));
    Check(back.size() == size && std::equal(back.begin(), back.end(), data));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const BYTE* rest = data + 1;
    const size_t restSize = size - 1;
    std::vector<BYTE> plain;
    bool decoded = false;
    // The remainder picks the path, so a first byte of 7 gives 7 % 4 = 3 and goes to the round
    // trip.
    switch (data[0] % 4) {
    case 0: {
        CBinBlockCoder coder;
        decoded = coder.Decode(rest, restSize, plain);
        break;
    }
    case 1: {
        CBinBlockCoder coder;
        decoded = coder.DecodeV1(rest, restSize, plain);
        break;
    }
    case 2: {
        CFixedTableCoder coder;
        decoded = coder.Decode(rest, restSize, plain);
        break;
    }
    default:
        RoundTrip(rest, restSize);
        return 0;
    }
    // The recoded bytes are not compared with the input, only the plain data is. A failed decode
    // must leave plain empty, with no partial output.
    if (decoded) {
        Check(plain.size() <= CBinBlockCoder::kMaxPlainLength);
        RoundTrip(plain.data(), plain.size());
    } else {
        Check(plain.empty());
    }
    return 0;
}
