// Text forms of an element tree, for the probe tool and the tests.
#pragma once

#include <functional>
#include <string>

class CHtmlDocument;
class CHtmlElement;

// One line per element in tree order: depth, kind, font height and weight,
// text colour (RRGGBB), alignment, link target ("-" for none), width x
// height and the text in quotes; texts in code page 932.
std::string DumpElements(const CHtmlDocument& document);
// The same lines handed to write a chunk at a time (whole lines only).
void DumpElements(const CHtmlDocument& document, const std::function<void(const std::string&)>& write);

// A compact outline: a text run is its text ("_" for a blank run), a break
// "/", a rule "-", a picture "[img]", a box "{...}" around its children;
// items separated by one blank.
std::string OutlineElements(const CHtmlDocument& document);

// The laid-out text runs in tree order, one string per laid-out line: a run
// begins a new line when it starts left of the run before or below it.
// Single blanks between runs become one blank; texts in code page 932.
std::string LaidOutText(const CHtmlDocument& document);
