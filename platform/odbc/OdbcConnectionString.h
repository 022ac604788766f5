// Connection strings: "KEY=value;KEY={value};KEY=\"value\"". Keys compare
// without case; a value in braces ends at "}" ("}}" stands for one), a
// quoted one at the next quote of its kind, any other at ";".
#pragma once

#include <string>
#include <vector>

struct OdbcAttribute {
    std::string key;   // as written, spaces trimmed
    std::string value; // braces and quotes removed
    size_t valueBegin = 0; // the written value's span in the string
    size_t valueEnd = 0;
};

std::vector<OdbcAttribute> ParseConnectionString(const std::string& text);
// The value of the first attribute with the key, or null.
const OdbcAttribute* FindAttribute(const std::vector<OdbcAttribute>& attributes, const char* key);
// A value as a connection string holds it: in braces when it holds ";",
// braces, quotes or spaces at either end.
std::string QuoteAttributeValue(const std::string& value);
