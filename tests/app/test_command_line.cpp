#include <gtest/gtest.h>

#include <string>

#include "app/CommandLine.h"

namespace {

struct ValueCase {
    const char* arguments;  // as the system hands them over
    char letter;
    bool present;
    const char* value;
};

class OptionValueTest : public testing::TestWithParam<ValueCase> {};

TEST_P(OptionValueTest, FindsTheValueAsTheOptionSearchSays)
{
    const ValueCase& c = GetParam();
    bool present = !c.present;
    const std::string value = OptionValue(LowerCaseArguments(c.arguments), c.letter, &present);
    EXPECT_EQ(present, c.present) << "arguments '" << c.arguments << "', option " << c.letter;
    EXPECT_EQ(value, c.value) << "arguments '" << c.arguments << "', option " << c.letter;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionValueTest,
    testing::Values(ValueCase{"", 'l', false, ""}, ValueCase{"-l   Panel.LBL", 'l', true, "panel.lbl"},
                    ValueCase{"-lpanel.lbl", 'l', true, "panel.lbl"},
                    // The "/" form wins, wherever it stands.
                    ValueCase{"-l a.lbl /l b.lbl", 'l', true, "b.lbl"},
                    ValueCase{"-l c:/lab/x.lbl", 'l', true, "ab/x.lbl"},
                    // Quotes mean nothing: the value keeps its opening quote and ends at the space.
                    ValueCase{"-l \"my labels.lbl\"", 'l', true, "\"my"}, ValueCase{"-n -l", 'l', true, ""},
                    ValueCase{"-l   ", 'l', true, ""}, ValueCase{"-L X.LBL -R", 'l', true, "x.lbl"},
                    // Whatever stands around an option is ignored, text that is no option too.
                    ValueCase{"junk-lx.lbl more", 'l', true, "x.lbl"},
                    ValueCase{"-l x.lbl -l y.lbl", 'l', true, "x.lbl"},
                    // Only spaces are skipped before a value.
                    ValueCase{"-l\tx.lbl", 'l', true, "\tx.lbl"},
                    ValueCase{"-a vxi0::9::instr -n", 'a', true, "vxi0::9::instr"},
                    ValueCase{"-a vxi0::1::instr /a GPIB0::9::INSTR", 'a', true, "gpib0::9::instr"},
                    ValueCase{"-n -r", 'a', false, ""}));

struct FlagCase {
    const char* arguments;
    char letter;
    bool present;
};

class HasOptionTest : public testing::TestWithParam<FlagCase> {};

TEST_P(HasOptionTest, FindsTheTwoCharactersAnywhere)
{
    const FlagCase& c = GetParam();
    EXPECT_EQ(HasOption(LowerCaseArguments(c.arguments), c.letter), c.present)
        << "arguments '" << c.arguments << "', option " << c.letter;
}

INSTANTIATE_TEST_SUITE_P(Cases, HasOptionTest,
                         testing::Values(FlagCase{"-L X.LBL -R", 'r', true}, FlagCase{"/N", 'n', true},
                                         FlagCase{"-l x.lbl", 'n', false},
                                         FlagCase{"-l my-notes.lbl", 'n', true}, FlagCase{"", 'r', false},
                                         FlagCase{"r n", 'r', false}));

TEST(LowerCaseArguments, TurnsOnlyAToZ)
{
    EXPECT_EQ(LowerCaseArguments("-L C:\\Labs\\X.LBL \xC4"), "-l c:\\labs\\x.lbl \xC4");
}

}  // namespace
