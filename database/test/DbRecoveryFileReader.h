// The recovery file of the database outputs, read from its layout by the
// tests (tests only).
#pragma once

#include <optional>
#include <string>
#include <vector>

// The recovery file read from its layout: big-endian numbers, length prefixes, 0xFF NULL.
struct RecoveryFile {
    bool ok = false;
    int engine = 0;
    std::string insert, table;
    std::vector<std::string> columns;
    std::vector<int> types;
    unsigned long long count = 0;
    std::vector<std::vector<std::optional<std::string>>> records;

    explicit RecoveryFile(const std::string& bytes)
    {
        size_t at = 0;
        auto take = [&](size_t n, std::string& out) {
            if (at + n > bytes.size())
                return false;
            out = bytes.substr(at, n);
            at += n;
            return true;
        };
        auto number = [&](size_t n, unsigned long long& v) {
            std::string s;
            if (!take(n, s))
                return false;
            v = 0;
            for (unsigned char c : s)
                v = (v << 8) | c;
            return true;
        };
        // The length prefix; false at the end or for a broken one, null for 0xFF.
        auto prefix = [&](std::optional<unsigned long long>& v) {
            unsigned long long b = 0;
            if (!number(1, b))
                return false;
            if (b == 0xFF) {
                v.reset();
                return true;
            }
            unsigned long long n = 0;
            if (b <= 251)
                n = b;
            else if (!number(b == 0xFE ? 2 : b == 0xFD ? 3 : 4, n))
                return false;
            v = n;
            return true;
        };
        std::string magic;
        unsigned long long v = 0, n = 0;
        if (!take(64, magic) || magic != std::string("Velmorant DB Recovery File V 1.0\n\r") + std::string(30, '\0'))
            return;
        if (!number(4, v))
            return;
        engine = (int)v;
        if (!number(4, n) || !take(n, insert) || !number(4, n) || !take(n, table) || !number(2, n))
            return;
        for (unsigned long long c = 0; c < n; ++c) {
            unsigned long long l = 0, type = 0, skip = 0;
            std::string name;
            if (!number(2, l) || !take(l, name) || !number(4, type) || !number(4, skip) || !number(4, skip) ||
                !number(4, skip))
                return;
            columns.push_back(name);
            types.push_back((int)type);
        }
        if (!number(8, count))
            return;
        while (at < bytes.size()) {
            std::optional<unsigned long long> k;
            if (!prefix(k) || !k)
                return;
            std::vector<std::optional<std::string>> record;
            for (unsigned long long i = 0; i < *k; ++i) {
                std::optional<unsigned long long> length;
                if (!prefix(length))
                    return;
                std::string value;
                if (length && !take(*length, value))
                    return;
                record.push_back(length ? std::optional<std::string>(value) : std::nullopt);
            }
            records.push_back(record);
        }
        ok = true;
    }
};
