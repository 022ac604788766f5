#include "mail/mime/UuDecoder.h"

#include <cstring>
#include <string>

CUuDecoder::CUuDecoder() : m_name{}, m_mode(420) {}

CUuDecoder::~CUuDecoder() = default;

int CUuDecoder::UuDecodeBlock()
{
    const char* s = m_input.GetString();
    int n = m_input.GetLength();
    std::string out;
    out.reserve((size_t)(n + 3) / 4 * 3);
    int pos = n;
    if (n >= 6 && memcmp(s, "begin ", 6) == 0) {
        pos = 6;
    } else {
        for (int i = 0; i + 6 < n; ++i) {
            if ((s[i] == '\r' || s[i] == '\n') && memcmp(s + i + 1, "begin ", 6) == 0) {
                pos = i + 7;
                break;
            }
        }
    }
    auto skipLine = [&] {
        while (pos < n && s[pos] != '\n' && s[pos] != '\r')
            ++pos;
        if (pos < n && s[pos] == '\r')
            ++pos;
        if (pos < n && s[pos] == '\n')
            ++pos;
    };
    if (pos < n) {
        // A long run of digits wraps around instead of overflowing.
        unsigned mode = 0;
        while (pos < n && s[pos] >= '0' && s[pos] <= '9')
            mode = mode * 8 + (unsigned)(s[pos++] - '0');
        m_mode = (int)mode;
        while (pos < n && (s[pos] == ' ' || s[pos] == '\t'))
            ++pos;
        int k = 0;
        memset(m_name, 0, sizeof m_name);
        while (pos < n && k < 255 && s[pos] != ' ' && s[pos] != '\t' && s[pos] != '\r' && s[pos] != '\n')
            m_name[k++] = s[pos++];
        skipLine();
    }
    auto value = [&](int i) { return (s[i] - 0x20) & 0x3F; };
    while (pos < n) {
        int count = value(pos++);
        if (count == 0) {
            skipLine();
            break;
        }
        while (count >= 3 && n - pos >= 4) {
            int a = value(pos), b = value(pos + 1), c = value(pos + 2), d = value(pos + 3);
            out += (char)((a << 2) | (b >> 4));
            out += (char)((b << 4) | (c >> 2));
            out += (char)((c << 6) | d);
            pos += 4;
            count -= 3;
        }
        if (count >= 3)
            break; // the line is cut by the input's end
        if (count > 0 && n - pos >= count + 1) {
            int a = value(pos), b = value(pos + 1);
            out += (char)((a << 2) | (b >> 4));
            if (count == 2) {
                int c = value(pos + 2);
                out += (char)((b << 4) | (c >> 2));
            }
            pos += count + 1;
        } else if (count > 0) {
            break;
        }
        skipLine();
    }
    m_output = CString(out.data(), (int)out.size());
    return (int)out.size();
}
