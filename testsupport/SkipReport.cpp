// Linked into every test program: a test that skips appends one line to the
// file named by CORVESSA_SKIP_LOG (test name, a tab, the reason it gave), so
// the test command can say how many tests were skipped and why.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class SkipReport : public ::testing::EmptyTestEventListener {
public:
    explicit SkipReport(std::string path) : m_path(std::move(path)) {}

    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        const ::testing::TestResult* result = info.result();
        if (result == nullptr || !result->Skipped())
            return;
        std::string reason;
        for (int i = 0; i < result->total_part_count(); ++i) {
            const ::testing::TestPartResult& part = result->GetTestPartResult(i);
            if (part.skipped() && part.message() != nullptr) {
                reason = part.message();
                break;
            }
        }
        for (char& c : reason)
            if (c == '\n' || c == '\t' || c == '\r')
                c = ' ';
        while (!reason.empty() && reason.back() == ' ')
            reason.pop_back();
        std::string line = std::string(info.test_suite_name()) + "." + info.name() + "\t" + reason + "\n";
        // One write in append mode: lines of parallel test processes stay whole.
        if (FILE* f = std::fopen(m_path.c_str(), "a")) {
            std::setvbuf(f, nullptr, _IOFBF, line.size() + 1);
            std::fwrite(line.data(), 1, line.size(), f);
            std::fclose(f);
        }
    }

private:
    std::string m_path;
};

const bool g_installed = [] {
    const char* path = std::getenv("CORVESSA_SKIP_LOG");
    if (path != nullptr && *path != '\0')
        ::testing::UnitTest::GetInstance()->listeners().Append(new SkipReport(path));
    return true;
}();

} // namespace
