// Helpers of the text pass and the tag parser over NUL-terminated page text.
#pragma once

#include "html/HtmlStringTable.h"

#include <cstddef>
#include <string>

namespace htmlparse {

// Name ends allowed after a tag text.
enum class NameEnd { Parser, TextPass };

// The text continues at pos with tag (case-insensitive) and the next
// character ends the name.
bool MatchTag(const char* text, size_t pos, const char* tag, NameEnd mode = NameEnd::Parser);
// Case-insensitive prefix test without a name end.
bool StartsNoCase(const char* text, size_t pos, const char* prefix);
// First position >= from (and < limit) where needle starts, compared without
// case; limit when there is none.
size_t FindNoCase(const char* text, size_t from, size_t limit, const char* needle);
// First position >= from (and < limit) where MatchTag holds; limit when none.
size_t FindTag(const char* text, size_t from, size_t limit, const char* tag);
// The position after the first ">" at or after pos (the end when none).
size_t AfterTag(const char* text, size_t pos, size_t limit);

// The row of the first attribute called name, or -1.
int FindAttribute(const CHtmlStringTable& attributes, const char* name);
bool HasAttribute(const CHtmlStringTable& attributes, const char* name);
// The value (cell 1) of the first attribute called name; fallback when the
// attribute is missing.
const char* AttributeValue(const CHtmlStringTable& attributes, const char* name, const char* fallback = "");
bool AttributeHasValue(const CHtmlStringTable& attributes, const char* name);
// The leading decimal number of a value, saturated to the int range; a
// sign is read when allowed.
int LeadingNumber(const char* value, bool sign = false);
bool IsPercent(const char* value);
bool EqualsNoCase(const char* a, const char* b);

} // namespace htmlparse
