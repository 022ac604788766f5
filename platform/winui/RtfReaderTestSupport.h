// Test helpers for the RTF reader and the rich edit control: the character
// runs of a document, and LibreOffice conversions cached in the build folder.
#pragma once

#include "testsupport/TempDir.h"

#include <QColor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace rtftest {

struct TextRun {
    int block = 0;
    std::string text; // UTF-8
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::string color; // "#rrggbb", empty for automatic
    double points = 0;
    std::string family;

    bool operator==(const TextRun& o) const
    {
        return block == o.block && text == o.text && bold == o.bold && italic == o.italic &&
               underline == o.underline && color == o.color && points == o.points && family == o.family;
    }
};

inline std::ostream& operator<<(std::ostream& os, const TextRun& r)
{
    return os << "{" << r.block << " '" << r.text << "' b" << r.bold << " i" << r.italic << " u" << r.underline
              << " " << r.color << " " << r.points << "pt " << r.family << "}";
}

// The document's fragments, neighbours with the same format joined.
inline std::vector<TextRun> Runs(const QTextDocument& doc)
{
    std::vector<TextRun> runs;
    int index = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next(), ++index) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            QTextFragment f = it.fragment();
            if (!f.isValid())
                continue;
            QTextCharFormat c = f.charFormat();
            TextRun r;
            r.block = index;
            r.text = f.text().toStdString();
            r.bold = c.fontWeight() >= QFont::Bold;
            r.italic = c.fontItalic();
            r.underline = c.fontUnderline();
            if (c.hasProperty(QTextFormat::ForegroundBrush))
                r.color = c.foreground().color().name().toStdString();
            r.points = c.fontPointSize();
            QStringList families = c.fontFamilies().toStringList();
            r.family = families.isEmpty() ? std::string() : families.front().toStdString();
            if (!runs.empty()) {
                TextRun& last = runs.back();
                TextRun probe = r;
                probe.text = last.text;
                if (probe == last) {
                    last.text += r.text;
                    continue;
                }
            }
            runs.push_back(r);
        }
    }
    return runs;
}

// The run whose text contains needle (UTF-8), or null.
inline const TextRun* FindRun(const std::vector<TextRun>& runs, const std::string& needle)
{
    for (const TextRun& r : runs)
        if (r.text.find(needle) != std::string::npos)
            return &r;
    return nullptr;
}

// LibreOffice's text: no byte-order mark, LF line ends, no trailing line ends.
inline std::string NormaliseExport(std::string t)
{
    if (t.compare(0, 3, "\xEF\xBB\xBF") == 0)
        t.erase(0, 3);
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n')
            continue;
        out += t[i];
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Converts the files (name to content) with LibreOffice to the format
// ("rtf", "txt:Text (encoded):UTF8") and answers the outputs by input name.
// The work folder is named by the inputs, so a build converts each set once;
// test processes running at the same time take turns on a lock.
inline std::map<std::string, std::string> ConvertWithLibreOffice(const std::map<std::string, std::string>& inputs,
                                                                 const std::string& format,
                                                                 const std::string& outExtension)
{
    std::string key = format;
    for (const auto& [name, content] : inputs)
        key += "\n" + name + "\n" + content;
    char hash[32];
    std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>()(key));
    std::string root = std::string(CORVESSA_BINARY_DIR) + "/test-cache";
    mkdir(root.c_str(), 0755);
    root += "/libreoffice";
    mkdir(root.c_str(), 0755);
    std::string dir = root + "/" + hash;
    mkdir(dir.c_str(), 0755);
    std::map<std::string, std::string> outputs;
    int lock = open((dir + "/lock").c_str(), O_CREAT | O_RDWR, 0644);
    if (lock < 0)
        return outputs;
    flock(lock, LOCK_EX);
    auto outName = [&](const std::string& name) {
        return dir + "/out/" + name.substr(0, name.rfind('.')) + "." + outExtension;
    };
    bool done = HostFileExists(dir + "/done");
    if (!done) {
        std::string command = "soffice -env:UserInstallation=file://" + dir + "/profile --headless --convert-to '" +
                              format + "' --outdir '" + dir + "/out'";
        for (const auto& [name, content] : inputs) {
            WriteHostFile(dir + "/" + name, content);
            command += " '" + dir + "/" + name + "'";
        }
        command += " >'" + dir + "/log' 2>&1";
        if (RunTool(command) == 0) {
            done = true;
            for (const auto& [name, content] : inputs)
                done = done && HostFileExists(outName(name));
            if (done)
                WriteHostFile(dir + "/done", "");
        }
    }
    if (done)
        for (const auto& [name, content] : inputs)
            outputs[name] = ReadHostFile(outName(name));
    flock(lock, LOCK_UN);
    close(lock);
    return outputs;
}

} // namespace rtftest
