/*
 * Checks how the program's argument text is split into options and their values, with tables of
 * argument strings beside the results they must give. Two parameterised suites call OptionValue
 * and HasOption on text that has first gone through LowerCaseArguments, so their rows may mix
 * cases while the letters searched for are lower case. The ReadCommandLine tests start from the
 * raw text and look at the fields of the CommandLine it returns. One of them first builds that
 * text with AfxJoinArguments, which tests joining and reading as a round trip.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "framework/WinApp.h"

namespace {

struct ValueCase {
    const char* arguments;  // as the system hands them over
    // In lower case and without its "-" or "/", because the search runs on lowered text: the row
    // "-L X.LBL -R" looks for 'l'.
    char letter;
    bool present;
    // Expected in lower case, whatever the case in `arguments`. It is empty both for an absent
    // option ("-n -r" asked for 'a') and for one with nothing after it ("-n -l" asked for 'l'), so
    // only `present` tells the two apart.
    const char* value;
};

// Holds no state; it ties the suite to its row type, so that each row runs and fails as a test of
// its own.
class OptionValueTest : public testing::TestWithParam<ValueCase> {};

TEST_P(OptionValueTest, FindsTheValueAsTheOptionSearchSays)
{
    const ValueCase& c = GetParam();
    // Starts as the opposite of the expected answer, so an OptionValue that leaves the flag
    // unwritten fails in rows of both kinds.
    bool present = !c.present;
    const std::string value = OptionValue(LowerCaseArguments(c.arguments), c.letter, &present);
    EXPECT_EQ(present, c.present) << "arguments '" << c.arguments << "', option " << c.letter;
    EXPECT_EQ(value, c.value) << "arguments '" << c.arguments << "', option " << c.letter;
}

// The backslash rows are escaped twice, once for C++ and once for the argument text. The program
// sees "c:\my labs\\" in quotes: the two backslashes stand for one and the quote after them closes
// the word, so the -a behind it is still found. In a\\\"b the first two backslashes give one and
// the third makes the quote part of the value, giving a\"b. Of two options in the same form the
// first counts: "-l x.lbl -l y.lbl" gives x.lbl.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionValueTest,
    testing::Values(ValueCase{"", 'l', false, ""}, ValueCase{"-l   Panel.LBL", 'l', true, "panel.lbl"},
                    ValueCase{"-lpanel.lbl", 'l', true, "panel.lbl"},
                    // The "/" form wins, wherever it stands.
                    ValueCase{"-l a.lbl /l b.lbl", 'l', true, "b.lbl"},
                    // An option begins a word: the "/" and "-" inside a value are no options.
                    ValueCase{"-l c:/lab/x.lbl", 'l', true, "c:/lab/x.lbl"},
                    ValueCase{"-l /srv/automation/rack.lbl", 'a', false, ""},
                    ValueCase{"-l /tmp/labels/a.lbl", 'l', true, "/tmp/labels/a.lbl"},
                    ValueCase{"-l/tmp/labels/a.lbl", 'l', true, "/tmp/labels/a.lbl"},
                    // The word that is a value is never an option, even one that looks like one.
                    ValueCase{"-l -a x", 'l', true, "-a"}, ValueCase{"-l -a x", 'a', false, ""},
                    ValueCase{"-a /l -l x.lbl", 'l', true, "x.lbl"},
                    // A quoted word is one word without its quotes, spaces and all; the "/" and
                    // "-" inside it are no options.
                    ValueCase{"-l \"my labels.lbl\"", 'l', true, "my labels.lbl"},
                    ValueCase{"-l\"my labels.lbl\" -r", 'l', true, "my labels.lbl"},
                    ValueCase{"-l \"/home/user/My -rack/k.lbl\"", 'l', true, "/home/user/my -rack/k.lbl"},
                    ValueCase{"-l \"/home/user/x /a b/k.lbl\"", 'a', false, ""},
                    ValueCase{"-l \"/home/user/x /a b/k.lbl\"", 'l', true, "/home/user/x /a b/k.lbl"},
                    ValueCase{"-l /home/\"x /a\"/k.lbl", 'l', true, "/home/x /a/k.lbl"},
                    ValueCase{"\"-a\" vxi0::9::instr", 'a', false, ""},
                    ValueCase{"-l \"\" -a x", 'a', true, "x"},
                    // \" is a quote of the value's own; backslashes elsewhere are the value's.
                    ValueCase{"-l \"/tmp/say \\\"hi\\\"/k.lbl\"", 'l', true, "/tmp/say \"hi\"/k.lbl"},
                    ValueCase{"-l \"c:\\my labs\\\\\" -a x", 'l', true, "c:\\my labs\\"},
                    ValueCase{"-l \"c:\\my labs\\\\\" -a x", 'a', true, "x"},
                    ValueCase{"-l a\\\\\\\"b", 'l', true, "a\\\"b"},
                    // A quote left open runs to the end of the text.
                    ValueCase{"-l \"a b -a x", 'l', true, "a b -a x"},
                    ValueCase{"-l \"a b -a x", 'a', false, ""}, ValueCase{"-n -l", 'l', true, ""},
                    ValueCase{"-l   ", 'l', true, ""}, ValueCase{"-L X.LBL -R", 'l', true, "x.lbl"},
                    // Text that is no option is ignored, an option's characters inside a word too.
                    ValueCase{"junk-lx.lbl more", 'l', false, ""},
                    ValueCase{"junk -lx.lbl more", 'l', true, "x.lbl"},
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

// Covers presence alone, under the same word and quote rules as the value search: an option that
// serves as another's value does not count.
TEST_P(HasOptionTest, FindsTheTwoCharactersWhereTheyBeginAWord)
{
    const FlagCase& c = GetParam();
    EXPECT_EQ(HasOption(LowerCaseArguments(c.arguments), c.letter), c.present)
        << "arguments '" << c.arguments << "', option " << c.letter;
}

// In "-l -r" the -r is the value of -l and so is not found, while in "-l x -r" the value is x and
// -r stands free. An empty quoted word still uses up the value's place, so -r is found after -l
// "". "-rn" holds r but not n, which has no "-" or "/" of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, HasOptionTest,
    testing::Values(FlagCase{"-L X.LBL -R", 'r', true}, FlagCase{"/N", 'n', true},
                    FlagCase{"-l x.lbl", 'n', false}, FlagCase{"-l my-notes.lbl", 'n', false},
                    FlagCase{"-l my-rack.lbl", 'r', false}, FlagCase{"-l /root/rack.lbl", 'r', false},
                    FlagCase{"-l -r", 'r', false}, FlagCase{"-l x -r", 'r', true},
                    FlagCase{"-a -r", 'r', false}, FlagCase{"-rn", 'r', true}, FlagCase{"-rn", 'n', false},
                    FlagCase{"x/n", 'n', false}, FlagCase{"  /r", 'r', true}, FlagCase{"", 'r', false},
                    FlagCase{"r n", 'r', false}, FlagCase{"-l \"/home/user/My -rack/k.lbl\"", 'r', false},
                    FlagCase{"-l \"my labels\" -r", 'r', true}, FlagCase{"-l \"\" -r", 'r', true},
                    FlagCase{"\"-r\"", 'r', false}, FlagCase{"\"-r x\"", 'r', false},
                    FlagCase{"-\"r\"", 'r', false}, FlagCase{"-l \"a \\\" -r\"", 'r', false}));

TEST(ReadCommandLine, KeepsTheLabelsFileNameAsTypedBesideItsLowerCasedForm)
{
    struct Case {
        const char* arguments;
        const char* lower;
        const char* typed;
    };
    // An -l with nothing after it gives an empty name, not the default; the default appears only
    // when the option is absent, as in "-N", and then in both forms. The last row reads /L"A
    // B\"C", where the escaped quote stays in the name and the outer ones go.
    const Case cases[] = {
        {"-l Rack.LBL", "rack.lbl", "Rack.LBL"},
        {"-R -L  /Srv/Rack.LBL -N", "/srv/rack.lbl", "/Srv/Rack.LBL"},
        {"/LRack.lbl", "rack.lbl", "Rack.lbl"},
        {"-l", "", ""},
        {"-N", kDefaultLabelsFileName, kDefaultLabelsFileName},
        {"-l \"/home/User/My -Rack/K.lbl\" -N", "/home/user/my -rack/k.lbl", "/home/User/My -Rack/K.lbl"},
        {"/L\"A B\\\"C\"", "a b\"c", "A B\"C"},
    };
    // The checks are EXPECT, not ASSERT, so a failing row is reported with its arguments and the
    // later rows still run.
    for (const Case& c : cases) {
        const CommandLine commandLine = ReadCommandLine(c.arguments);
        EXPECT_EQ(commandLine.labelsFileName, c.lower) << c.arguments;
        EXPECT_EQ(commandLine.labelsFileNameAsTyped, c.typed) << c.arguments;
    }
}

// The program's arguments as the shell hands them over, joined as the framework joins them, give
// back each value unchanged and only the options that stand on their own.
TEST(ReadCommandLine, ReadsEveryArgumentBackAsTheFrameworkJoinedIt)
{
    struct Case {
        std::vector<const char*> argv;  // after the program's name
        const char* typed;
        bool reset;
        // True only where -a acts as an option; in the last row it is the value of -l, so the name
        // is "-a" and no resource counts as named.
        bool resourceNamed;
    };
    // Each element must come back as one word, whatever it contains. The empty argument has to
    // survive joining, or -r would become the labels file name instead of asking for a reset. The
    // single argument "-l -r" holds a space, so it is one word that is no option, and the default
    // name stays.
    const Case cases[] = {
        {{"-l", "/home/user/My -rack/k.lbl"}, "/home/user/My -rack/k.lbl", false, false},
        {{"-l", "/home/user/x /a b/k.lbl"}, "/home/user/x /a b/k.lbl", false, false},
        {{"-l", "/home/user/say \"hi\" -r/k.lbl"}, "/home/user/say \"hi\" -r/k.lbl", false, false},
        {{"-l", "it\"s.lbl", "-r"}, "it\"s.lbl", true, false},
        {{"-l", "C:\\my labs\\", "-r"}, "C:\\my labs\\", true, false},
        {{"-l", "a\\\" -r", "-a", "x"}, "a\\\" -r", false, true},
        {{"-l", "", "-r"}, "", true, false},
        {{"-l", "tab\t-r"}, "tab\t-r", false, false},
        {{"-l -r"}, kDefaultLabelsFileName, false, false},
        {{"-r", "-l", "-a"}, "-a", true, false},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"kvm4410sfp"};
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        // The joined text is kept for the failure messages, where its quoting helps to tell a
        // joining error from a reading error.
        const std::string joined = AfxJoinArguments(static_cast<int>(argv.size()), argv.data());
        const CommandLine commandLine = ReadCommandLine(joined);
        EXPECT_EQ(commandLine.labelsFileNameAsTyped, c.typed) << "joined as " << joined;
        EXPECT_EQ(commandLine.connection.reset, c.reset) << "joined as " << joined;
        EXPECT_EQ(commandLine.connection.resourceNamed, c.resourceNamed) << "joined as " << joined;
    }
}

// A word made of options gives each of them; an option that takes a value, or anything that is no
// option, ends the options of its word.
TEST(ReadCommandLine, ReadsEachOptionOfAWordMadeOfOptions)
{
    struct Case {
        const char* arguments;
        bool askAlways;
        bool reset;
        const char* typed;  // the labels file name
        // Expected in upper case, unlike the labels file name, which keeps its typed case; empty
        // when no -a is given.
        const char* resource;
    };
    const char* const none = kDefaultLabelsFileName;
    // In "-r-avxi0::9::instr/n" the r is taken, then a claims the rest of the word, so "/n" ends
    // up in the resource and askAlways stays false. In "-n-l -r" nothing follows l in its word, so
    // the next word, "-r", becomes the file name and no reset is asked for. "-nfoo-r" stops at
    // "foo" with only n taken. In the last row the "/l" inside a chain still wins over the earlier
    // "-l", giving y.lbl.
    const Case cases[] = {
        {"/n/r", true, true, none, ""},
        {"-n-r", true, true, none, ""},
        {"-r/n", true, true, none, ""},
        {"/N-R", true, true, none, ""},
        {"-r-n-lRack.lbl", true, true, "Rack.lbl", ""},
        {"-n/l Rack.lbl -r", true, true, "Rack.lbl", ""},
        {"-n-l -r", true, false, "-r", ""},
        {"-r-avxi0::9::instr/n", false, true, none, "VXI0::9::INSTR/N"},
        {"-lmy-racks.lbl", false, false, "my-racks.lbl", ""},
        {"-l my-racks.lbl", false, false, "my-racks.lbl", ""},
        {"-l/n/r", false, false, "/n/r", ""},
        {"-nfoo-r", true, false, none, ""},
        {"-rn", false, true, none, ""},
        {"-x-r", false, false, none, ""},
        {"x-n-r", false, false, none, ""},
        {"-n\"-r\"", true, false, none, ""},
        {"-lx.lbl /n/ly.lbl", true, false, "y.lbl", ""},
    };
    for (const Case& c : cases) {
        const CommandLine commandLine = ReadCommandLine(c.arguments);
        EXPECT_EQ(commandLine.connection.askAlways, c.askAlways) << c.arguments;
        EXPECT_EQ(commandLine.connection.reset, c.reset) << c.arguments;
        EXPECT_EQ(commandLine.labelsFileNameAsTyped, c.typed) << c.arguments;
        EXPECT_EQ(commandLine.connection.resource, c.resource) << c.arguments;
    }
}

TEST(LowerCaseArguments, TurnsOnlyAToZ)
{
    // The byte \xC4 is a capital letter in Latin-1 and must pass through unchanged, as must the
    // colon and backslashes of the path.
    EXPECT_EQ(LowerCaseArguments("-L C:\\Labs\\X.LBL \xC4"), "-l c:\\labs\\x.lbl \xC4");
}

}  // namespace
