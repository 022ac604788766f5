#include "platform/win32/UserDefinedCodes.h"

#include <atomic>
#include <mutex>

namespace {

// Open addressing, never removed: a slot holds character << 11 | (index + 1),
// 0 when empty. 4,096 slots keep the table under half full.
constexpr uint32_t kSlotBits = 12;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr uint32_t kIndexBits = 11;
constexpr uint32_t kPrivateUseFirst = 0xE000;

struct Codes {
    std::atomic<uint32_t> slots[1u << kSlotBits];
    std::atomic<uint32_t> characters[kUserDefinedCodeCount];
    std::atomic<bool> full;
    std::mutex lock;
    int used;
    int next;
};

// Zero-initialised static storage: no start-up order to care about.
Codes g_codes;

uint32_t Home(uint32_t character)
{
    return (character * 0x9E3779B1u) >> (32 - kSlotBits);
}

// The slot of the character, or of the empty slot where it would go.
uint32_t Probe(uint32_t character, uint32_t& entry)
{
    uint32_t h = Home(character);
    for (;;) {
        entry = g_codes.slots[h].load(std::memory_order_acquire);
        if (entry == 0 || entry >> kIndexBits == character)
            return h;
        h = (h + 1) & kSlotMask;
    }
}

} // namespace

int UserDefinedCodeFor(uint32_t character)
{
    if (character == 0 || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
        return -1;
    uint32_t entry;
    Probe(character, entry);
    if (entry)
        return (int)(entry & ((1u << kIndexBits) - 1)) - 1;
    if (g_codes.full.load(std::memory_order_acquire))
        return -1;
    std::lock_guard<std::mutex> hold(g_codes.lock);
    uint32_t slot = Probe(character, entry);
    if (entry)
        return (int)(entry & ((1u << kIndexBits) - 1)) - 1;
    if (g_codes.used >= kUserDefinedCodeCount) {
        g_codes.full.store(true, std::memory_order_release);
        return -1;
    }
    int index = -1;
    uint32_t own = character - kPrivateUseFirst;
    if (character >= kPrivateUseFirst && own < (uint32_t)kUserDefinedCodeCount &&
        g_codes.characters[own].load(std::memory_order_relaxed) == 0)
        index = (int)own;
    if (index < 0) {
        while (g_codes.characters[g_codes.next].load(std::memory_order_relaxed) != 0)
            ++g_codes.next;
        index = g_codes.next;
    }
    g_codes.characters[index].store(character, std::memory_order_release);
    g_codes.slots[slot].store(character << kIndexBits | (uint32_t)(index + 1), std::memory_order_release);
    ++g_codes.used;
    return index;
}

uint32_t UserDefinedCharacterAt(int index)
{
    if (index < 0 || index >= kUserDefinedCodeCount)
        return 0;
    return g_codes.characters[index].load(std::memory_order_acquire);
}

int UserDefinedCodesInUse()
{
    std::lock_guard<std::mutex> hold(g_codes.lock);
    return g_codes.used;
}

void ResetUserDefinedCodesForTest()
{
    std::lock_guard<std::mutex> hold(g_codes.lock);
    for (auto& s : g_codes.slots)
        s.store(0, std::memory_order_relaxed);
    for (auto& c : g_codes.characters)
        c.store(0, std::memory_order_relaxed);
    g_codes.full.store(false, std::memory_order_release);
    g_codes.used = 0;
    g_codes.next = 0;
}
