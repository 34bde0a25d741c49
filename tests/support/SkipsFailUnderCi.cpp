// Linked into every GoogleTest program: under CI=true a test that skips itself (GTEST_SKIP) fails
// with its reason, so that a machine without what a test needs cannot pass CI with the test not
// run. Elsewhere a skip stays a skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace {

class SkipsFailUnderCi : public testing::EmptyTestEventListener {
    // A failure raised here belongs to the test that is ending, and the printer, which hears of
    // the end after this listener, reports the test as failed.
    void OnTestEnd(const testing::TestInfo& test) override
    {
        const testing::TestResult& result = *test.result();
        const int parts = result.total_part_count();
        for (int i = 0; i < parts; ++i) {
            const testing::TestPartResult& part = result.GetTestPartResult(i);
            if (part.skipped()) {
                ADD_FAILURE() << "skipped under CI=true, where every test must run ("
                              << (part.file_name() ? part.file_name() : "?") << ":" << part.line_number()
                              << "): " << part.message();
            }
        }
    }
};

const bool kInstalled = [] {
    const char* ci = std::getenv("CI");
    if (ci && std::string_view(ci) == "true") {
        testing::UnitTest::GetInstance()->listeners().Append(new SkipsFailUnderCi);
    }
    return true;
}();

}  // namespace
