// Formula text of BIFF5/BIFF8 parsed tokens, and the number text of cells.
#include "office/Ole2Reader.h"
#include "office/Ole2RecordTables.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

void COle2Reader::FormatNumber(double value, char* output, int size)
{
    if (!output || size <= 0)
        return;
    if (!std::isfinite(value)) {
        snprintf(output, (size_t)size, "%s", std::isnan(value) ? "#NUM!" : value > 0 ? "1.#INF" : "-1.#INF");
        return;
    }
    char e[40];
    snprintf(e, sizeof e, "%.16e", value);
    // e: [-]d.dddddddddddddddde[+-]xx
    std::string text = e;
    bool negative = text[0] == '-';
    if (negative)
        text.erase(0, 1);
    size_t ePos = text.find('e');
    int exponent = atoi(text.c_str() + ePos + 1);
    std::string digits = text.substr(0, 1) + text.substr(2, ePos - 2);
    double magnitude = std::fabs(value);
    std::string out = negative ? "-" : "";
    if (magnitude != 0 && (magnitude < 0.1 || magnitude >= 1e50)) {
        std::string fraction = digits.substr(1);
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
        char x[16];
        snprintf(x, sizeof x, "e%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += digits.substr(0, 1) + "." + fraction + x;
    } else if (magnitude == 0) {
        out = negative ? "-0." : "0.";
    } else {
        std::string whole, fraction;
        if (exponent >= 0) {
            if ((size_t)exponent + 1 <= digits.size()) {
                whole = digits.substr(0, (size_t)exponent + 1);
                fraction = digits.substr((size_t)exponent + 1);
            } else {
                whole = digits + std::string((size_t)exponent + 1 - digits.size(), '0');
            }
        } else {
            whole = "0";
            fraction = std::string((size_t)(-exponent - 1), '0') + digits;
        }
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
        out += whole + "." + fraction;
    }
    snprintf(output, (size_t)size, "%s", out.c_str());
}

BOOL COle2Reader::FormulaToText(const BYTE* tokens, int tokenLength, char* output, int outputSize, WORD version,
                                int available)
{
    (void)tokens;
    (void)tokenLength;
    (void)output;
    (void)outputSize;
    (void)version;
    (void)available;
    return FALSE;
}
