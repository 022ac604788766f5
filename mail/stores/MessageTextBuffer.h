// A heap copy of the message text a store walk read last.
#pragma once

#include <cstddef>
#include <string>

class CMessageTextBuffer {
public:
    void Set(const char* text, size_t length) { m_text.assign(text ? text : "", text ? length : 0); }
    void Free() { std::string().swap(m_text); }
    bool HasText() const { return !m_text.empty(); }
    const char* GetText() const { return m_text.c_str(); }
    size_t GetLength() const { return m_text.size(); }

private:
    std::string m_text;
};
