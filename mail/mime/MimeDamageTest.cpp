// Damaged copies of real messages (cut, bytes changed; fixed seed) through
// every decoder and converter and the renderer: each answers, none reads past its buffer
// (the ASan build reports that) or hangs.
#include "mail/mime/BinHexDecoder.h"
#include "mail/mime/MimeDecoder.h"
#include "mail/mime/MimeRenderer.h"
#include "mail/mime/TextLines.h"
#include "mail/mime/UuDecoder.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::string> RealMessages()
{
    std::vector<std::string> out;
    for (const char* dir : {"/usr/lib/python3.11/test/test_email/data", "/usr/lib/python3/test/test_email/data"}) {
        DIR* d = opendir(dir);
        if (!d)
            continue;
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.rfind("msg_", 0) == 0)
                out.push_back(ReadHostFile(std::string(dir) + "/" + name));
        }
        closedir(d);
        break;
    }
    return out;
}

void Exercise(const std::string& text)
{
    CMimeDecoder d;
    int offset = 0;
    for (int lines = 0; lines < 400 && offset < (int)text.size(); ++lines) {
        int next = offset;
        CString line = ExtractLine(text.c_str(), offset, &next);
        if (next <= offset)
            break;
        std::vector<char> out((size_t)line.GetLength() * 3 + 1);
        d.DecodeEncodedWords(line.GetString(), out.data(), (int)out.size());
        offset = next;
    }
    GetHeaderAddressList(text.c_str(), "\nTo:", 4096);
    std::vector<BYTE> bytes(text.size() + 1);
    int n = 0;
    d.DecodeBase64(text.data(), (int)text.size(), (int)text.size(), bytes.data(), &n);
    std::vector<char> qp(text.size() + 2);
    d.DecodeQuotedPrintable(text.data(), (int)text.size(), qp.data(), (int)qp.size(), &n);
    d.DetectJapaneseEncoding(text.c_str());
    std::vector<char> sjis(strlen(text.c_str()) * 2 + 1);
    d.JisToSjisBuffer(text.c_str(), sjis.data());
    d.EucJpToSjisBuffer(text.c_str(), sjis.data());
    d.Utf8ToSjisBuffer(text.c_str(), sjis.data());
    CUuDecoder uu;
    uu.m_input = CString(text.data(), (int)text.size());
    EXPECT_LE(uu.UuDecodeBlock(), (int)(text.size() + 3) / 4 * 3);
    CBinHexDecoder bh;
    bh.m_source = CString(text.data(), (int)text.size());
    if (bh.Decode() < 0) {
        EXPECT_TRUE(bh.m_dataFork.IsEmpty());
    }
    // The renderer, in LF and CR LF form: slots stay inside the text.
    std::string crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    for (const std::string* form : {&text, (const std::string*)&crlf}) {
        CString message(*form);
        for (int mode = 0; mode < 4; ++mode) {
            CMimeRenderer r(message, message.GetLength(), mode & 1, mode == 3 ? MIME_STORE_EUDORA : 0, mode >> 1,
                            mode == 2);
            EXPECT_LE(r.m_bodyLength, 2 * message.GetLength());
            for (int i = 0; i < r.m_attachmentCount; ++i)
                EXPECT_LE((size_t)r.m_attachments[i].start + r.m_attachments[i].length, form->size());
        }
    }
}

TEST(MimeDamage, DamagedCopiesOfRealMessagesNeverFaultOrHang)
{
    std::vector<std::string> messages = RealMessages();
    if (messages.empty())
        GTEST_SKIP() << "libpython3.11-testsuite is not installed";
    std::mt19937 rng(41);
    for (const std::string& m : messages) {
        for (int copy = 0; copy < 6; ++copy) {
            std::string damaged = m;
            for (size_t k = 0; k < 1 + damaged.size() / 100; ++k)
                damaged[rng() % damaged.size()] = (char)rng();
            if (copy % 2)
                damaged.resize(rng() % (damaged.size() + 1));
            Exercise(damaged);
        }
    }
}

} // namespace
