/*
 * Checks how labels files change an instrument's column and row labels, first with text parsed
 * from memory and then with files on disk. The checks fill the entries with known texts, run
 * ReadLabelsFile or LoadLabelsFile on them with a ScriptedInstrument that supplies the address and
 * the file name, and compare what Read gives back. A table of cases covers most of the parsing
 * rules, while a fixture with a temporary current directory covers the loading. The loading checks
 * also settle when the example file is written and which files are left unread, cut short or
 * untouched.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <array>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>

#include "core/LabelsFile.h"
#include "framework/testing/Recorders.h"
#include "support/FailingStreamBuffer.h"
#include "support/ScriptedInstrument.h"
#include "support/TemporaryCurrentDirectory.h"

namespace {

using Labels = std::array<std::string, kLabelCount>;

// Columns take the indexes 0 to 3 and rows 4 to 7, so ROW3 in a file is entry 7 here. Most
// expected results are written as changes to this set.
const Labels kDefaults = {"Col 0", "Col 1", "Col 2", "Col 3", "Row 0", "Row 1", "Row 2", "Row 3"};

void Fill(LabelEntries& entries, const Labels& labels)
{
    // The zeros must come first: strncpy adds no terminator when it cuts a text, and the last
    // character of an entry, which the copy never reaches, then ends it. The parameter is a
    // reference to the array, so sizeof covers the whole block and not a pointer.
    std::memset(entries, 0, sizeof entries);
    for (int i = 0; i < kLabelCount; ++i) {
        std::strncpy(entries[i], labels[i].c_str(), kLabelSize - 1);
    }
}

// The entries as texts; an entry without its zero within 8 characters fails the test.
Labels Read(const LabelEntries& entries)
{
    Labels labels;
    for (int i = 0; i < kLabelCount; ++i) {
        // The check below is an EXPECT because an ASSERT returns without a value, which does not
        // compile in a function that returns Labels.
        const void* end = std::memchr(entries[i], '\0', kLabelSize);
        EXPECT_NE(end, nullptr) << "entry " << i << " is not terminated within " << kLabelSize
                                << " characters";
        // An unterminated entry is copied by its length, since reading it as a C string would run
        // on past its end.
        labels[i] = end != nullptr ? std::string(entries[i]) : std::string(entries[i], kLabelSize);
    }
    return labels;
}

// Takes the labels by value, so kDefaults stays as it is and calls can be nested to change several
// entries.
Labels WithEntry(Labels labels, int entry, const std::string& text)
{
    labels[entry] = text;
    return labels;
}

// Parses the text as for a card at the given address. Each call starts from fresh defaults, so no
// case sees the labels of another. The old texts can show in the result, because a label is
// written over its entry from the first character on.
Labels ReadText(const std::string& text, const std::string& address)
{
    ScriptedInstrument instrument;
    instrument.address = address;
    LabelEntries entries;
    Fill(entries, kDefaults);
    std::istringstream file(text);
    ReadLabelsFile(file, instrument, entries);
    return Read(entries);
}

// A tag is compared with the start of the address, so [VXI0::112] accepts the first of these two
// and rejects the second.
constexpr const char* kVxi112 = "VXI0::112::INSTR";
constexpr const char* kGpib914 = "GPIB0::9::14::INSTR";

// One row of the table. The expected value is the full set of labels, so a case also fails when an
// entry that the text does not name has changed.
struct ReaderCase {
    const char* name;
    // In the UnprintableDropped row the literal is split after \x01, because the A that follows is
    // a hexadecimal digit too and would become part of the escape.
    std::string text;
    const char* address;
    Labels expected;
};

// GoogleTest finds this function by argument-dependent lookup and shows the name beside a failing
// case; without it the struct would be printed as raw bytes.
void PrintTo(const ReaderCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReadLabelsFileTest : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReadLabelsFileTest, AppliesTheFileToTheEntries)
{
    const ReaderCase& c = GetParam();
    // PrintToString escapes control characters, so a stray \r or \x01 can be seen in the failure
    // message.
    EXPECT_EQ(ReadText(c.text, c.address), c.expected) << "file text: " << testing::PrintToString(c.text);
}

// A label without its closing bracket leaves the tail of the old text: COL1[XY turns "Col 1" into
// "XYl 1", and In//put keeps one slash before the comment starts, which gives "In/ 1". The first
// digit from 0 to 3 picks the entry, so COL41 means column 1. In a rejected section a label line
// is taken as a tag: after [GPIB0], ROW0[VXI0] sets no label but lets a VXI0 card accept the lines
// that follow, and COL1[] does so for any card.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLabelsFileTest,
    testing::Values(
        ReaderCase{"Empty", "", kVxi112, kDefaults},
        ReaderCase{"LeadingSpacesAndSevenCharacters", "  col3[  Output 1  ]\n", kVxi112,
                   WithEntry(kDefaults, 3, "Output ")},
        ReaderCase{"LongLabelCut", "ROW1[ABCDEFGHIJ]\n", kVxi112, WithEntry(kDefaults, 5, "ABCDEFG")},
        ReaderCase{"FirstDigitCounts", "COL12[x]\n", kVxi112, WithEntry(kDefaults, 1, "x")},
        ReaderCase{"DigitAboveThreePassedOver", "COL41[x]\n", kVxi112, WithEntry(kDefaults, 1, "x")},
        ReaderCase{"NoDigitZeroToThree", "COL5[x]\n", kVxi112, kDefaults},
        ReaderCase{"TextBeforeBracketPassedOver", "COL1 = [Input]\n", kVxi112,
                   WithEntry(kDefaults, 1, "Input")},
        ReaderCase{"OneLabelPerLine", "COL1[Input] ROW1[Output]\n", kVxi112,
                   WithEntry(kDefaults, 1, "Input")},
        ReaderCase{"BrokenKeyword", "CX1[abc]\n", kVxi112, kDefaults},
        ReaderCase{"WordBeforeKeyword", "abc COL1[x]\n", kVxi112, kDefaults},
        ReaderCase{"CommentInsideLabel", "COL1[In//put]\n", kVxi112, WithEntry(kDefaults, 1, "In/ 1")},
        ReaderCase{"SingleSlashIsACharacter", "COL2[a/b]\n/ROW3[c/]\n", kVxi112,
                   WithEntry(WithEntry(kDefaults, 2, "a/b"), 7, "c/")},
        ReaderCase{"CommentLine", "// COL0[x]\nROW0[y] // COL1[z]\n", kVxi112, WithEntry(kDefaults, 4, "y")},
        ReaderCase{"KeywordInAnyCase", "cOl0[a]\nRoW3[b]\n", kVxi112,
                   WithEntry(WithEntry(kDefaults, 0, "a"), 7, "b")},
        ReaderCase{"UnprintableDropped",
                   "COL0[\x01"
                   "A\tB\x7F\xC3\xA9]\n",
                   kVxi112, WithEntry(kDefaults, 0, "AB")},
        ReaderCase{"InnerAndTrailingSpacesKept", "COL0[ a b ]\n", kVxi112, WithEntry(kDefaults, 0, "a b ")},
        ReaderCase{"EmptyLabelKeepsOldText", "COL1[]\nCOL2[   ]\n", kVxi112, kDefaults},
        ReaderCase{"LaterLineWins", "COL1[abcdef]\nCOL1[de]\n", kVxi112, WithEntry(kDefaults, 1, "de")},
        ReaderCase{"LineEndsInsideLabel", "COL1[XY\nROW0[Z]\n", kVxi112,
                   WithEntry(WithEntry(kDefaults, 1, "XYl 1"), 4, "Z")},
        ReaderCase{"FileEndsInsideLabel", "COL1[XY", kVxi112, WithEntry(kDefaults, 1, "XYl 1")},
        ReaderCase{"SevenThenLineEnd", "COL1[ABCDEFGHI\n", kVxi112, WithEntry(kDefaults, 1, "ABCDEFG")},
        ReaderCase{"CrLf",
                   "COL0[A]\r\nROW0[B]\r\nCOL1[CD\r\nROW1[E]\r\n",
                   kVxi112,
                   {"A", "CDl 1", "Col 2", "Col 3", "B", "E", "Row 2", "Row 3"}},
        ReaderCase{"LoneCrIsUnprintable", "COL0[A\rB]\rROW0[x]\n", kVxi112, WithEntry(kDefaults, 0, "AB")},
        ReaderCase{"TagMatchesVxiCard", "[VXI0::112]\nCOL0[Left]\n", kVxi112,
                   WithEntry(kDefaults, 0, "Left")},
        ReaderCase{"TagIsAPrefix", "[VXI0::112]\nCOL0[Left]\n", "VXI0::1120::INSTR",
                   WithEntry(kDefaults, 0, "Left")},
        ReaderCase{"TagRejectsGpibCard", "[VXI0::112]\nCOL0[Left]\n", kGpib914, kDefaults},
        ReaderCase{"TagInsideTheAddressRejects", "[0::112]\nCOL0[Left]\n", kVxi112, kDefaults},
        ReaderCase{"TagRejectsNonLive", "[VXI0::112]\nCOL0[Left]\n", "Addr Unknown", kDefaults},
        ReaderCase{"SectionForGpibCard", "COL0[All]\n[GPIB0::9::14]\nCOL0[Mine]\n", kGpib914,
                   WithEntry(kDefaults, 0, "Mine")},
        ReaderCase{"SectionForOtherCards", "COL0[All]\n[GPIB0::9::14]\nCOL0[Mine]\n", kVxi112,
                   WithEntry(kDefaults, 0, "All")},
        ReaderCase{"TagIsCaseSensitive", "[vxi0]\nCOL0[x]\n", kVxi112, kDefaults},
        ReaderCase{"TagSpacesDropped", "[ VXI0 :: 112 ]\nCOL0[x]\n", kVxi112, WithEntry(kDefaults, 0, "x")},
        ReaderCase{"TagOfThirtyCharacters", "[123456789012345678901234567890MORE]\nCOL0[x]\n",
                   "123456789012345678901234567890", WithEntry(kDefaults, 0, "x")},
        ReaderCase{"TagsThirtiethCharacterCounts", "[123456789012345678901234567890]\nCOL0[x]\n",
                   "12345678901234567890123456789X", kDefaults},
        ReaderCase{"SpacesOnlyTagAcceptsAll", "[GPIB0]\nCOL0[a]\n[   ]\nCOL1[b]\n", kVxi112,
                   WithEntry(kDefaults, 1, "b")},
        ReaderCase{"TagWithoutClosingBracket", "[GPIB0::9\nCOL0[x]\n", kVxi112, WithEntry(kDefaults, 0, "x")},
        ReaderCase{"UnclosedTagKeepsRejection", "[GPIB0]\n[VXI0\nCOL0[x]\n", kVxi112, kDefaults},
        ReaderCase{"CommentInsideTag", "[GPIB//0]\nCOL0[x]\n", kVxi112, WithEntry(kDefaults, 0, "x")},
        ReaderCase{"CommentInsideTagKeepsRejection", "[GPIB0]\n[VX//I0]\nCOL1[b]\n", kVxi112, kDefaults},
        ReaderCase{"SeveralTagsLastDecides", "[GPIB0]\n[VXI0]\nCOL0[x]\n", kVxi112,
                   WithEntry(kDefaults, 0, "x")},
        ReaderCase{"SeveralTagsLastRejects", "[VXI0]\n[GPIB0]\nCOL0[x]\n", kVxi112, kDefaults},
        ReaderCase{"SecondTagOnALineIgnored", "[VXI0][GPIB0]\nCOL0[x]\n", kVxi112,
                   WithEntry(kDefaults, 0, "x")},
        ReaderCase{"RestOfLabelLineIgnored", "[GPIB0]\nCOL0[a] [VXI0]\nCOL1[b]\n", kGpib914,
                   WithEntry(WithEntry(kDefaults, 0, "a"), 1, "b")},
        ReaderCase{"LabelLineActsAsEmptyTag", "[GPIB0]\nCOL0[a]\nCOL1[]\nCOL2[c]\n", kVxi112,
                   WithEntry(kDefaults, 2, "c")},
        ReaderCase{"LabelLineActsAsTag", "[GPIB0]\nROW0[VXI0]\nCOL3[d]\n", kVxi112,
                   WithEntry(kDefaults, 3, "d")},
        ReaderCase{"LabelLineActsAsRejectingTag", "[GPIB0]\nROW0[PXI0]\nCOL3[d]\n", kVxi112, kDefaults}));

TEST(ReadLabelsFile, AsksForTheAddressAtEachCompleteTag)
{
    ScriptedInstrument instrument;
    LabelEntries entries;
    Fill(entries, kDefaults);
    // Two of the four tag lines are complete, [VXI0] and []. [GPIB breaks off at the end of its
    // line and [GP//IB] at the comment, so neither asks for the address nor changes what the tag
    // before it decided.
    std::istringstream file("[VXI0]\nCOL0[a]\n[GPIB\n[GP//IB]\n[]\nCOL1[b]\n");
    ReadLabelsFile(file, instrument, entries);
    EXPECT_EQ(instrument.addressQueries, 2);
    EXPECT_EQ(Read(entries), WithEntry(WithEntry(kDefaults, 0, "a"), 1, "b"));
}

// The example file as it must be on disk, byte for byte.
const std::string kExampleFile =
    "// This is an example labels file. \r\n"
    "// One label of up to 7 characters may be\r\n"
    "// provided for any of the 4 columns or\r\n"
    "// 4 rows.  Positions that are not listed\r\n"
    "// will be given default labels.\r\n"
    "// Lines preceded by a double slash (//) will be\r\n"
    "// ignored.  Only one label may be listed on a line.\r\n"
    "// The references are COLc, where c can be 0 through 3\r\n"
    "// or ROWr where r can be 0 through 3.  Leading\r\n"
    "// spaces in the will be ignored.  For example\r\n"
    "ROW2[Row 2]\r\n"
    "COL1[Col 1]\r\n"
    "will set the labels for row 2 and column 1 respectively.\r\n"
    "// Tags may be given so that the labels will depend upon\r\n"
    "// the instrument address.  For example, lines following the\r\n"
    "[VXI0::112]\r\n"
    "// tag will only be used with VXI instruments at Logical Address 112.\r\n"
    "// Lines following the\r\n"
    "[GPIB0::9::14]\r\n"
    "// tag will only be used with non-VXI instruments at primary address 9,\r\n"
    "// secondary address 14.\r\n";

// A file that cannot be opened gives an empty text, so a missing example fails its comparison as a
// difference and not as an exception.
std::string FileText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the next line of a test loads it. Binary mode keeps \r\n as given.
    std::ofstream(path, std::ios::binary) << text;
}

// Runs the loader on files that the test itself puts in place. Load starts from the defaults on
// each call, so labels from an earlier call in the same test cannot pass for the result of a later
// one.
class LabelsFileInDirectory : public testing::Test {
protected:
    // Loads the labels that `instrument` names into the defaults; no message box may appear.
    Labels Load(ScriptedInstrument& instrument, const std::string& typedName = "")
    {
        MessageBoxRecorder recorder;
        LabelEntries entries;
        Fill(entries, kDefaults);
        LoadLabelsFile(instrument, entries, typedName);
        EXPECT_TRUE(recorder.Boxes().empty()) << "the labels file never shows a message";
        return Read(entries);
    }

    // GoogleTest builds a new fixture for each test, so files left by one test are not in the
    // directory of the next. The relative names in the tests lead into this directory.
    TemporaryCurrentDirectory m_directory;
};

TEST_F(LabelsFileInDirectory, ReadsTheNamedFile)
{
    // COL0 stands before any tag and applies to any card. ROW3 applies because the address that
    // ScriptedInstrument starts with matches the tag.
    WriteFile("panel.lbl", "COL0[Here]\r\n[VXI0::112]\r\nROW3[Mine]\r\n");
    ScriptedInstrument instrument;
    instrument.labelsFileName = "panel.lbl";
    EXPECT_EQ(Load(instrument), WithEntry(WithEntry(kDefaults, 0, "Here"), 7, "Mine"));
}

TEST_F(LabelsFileInDirectory, MissingFileKeepsTheDefaultsAndWritesNothing)
{
    // The example belongs to the exact name kvm7720.lbl. These names differ from it in their
    // digits, letter case, path, trailing space or extension, or are empty. The rounds share one
    // directory, so a file written for one name would also fail the rounds after it.
    for (const char* name : {"kvm4410.lbl", "KVM7720.LBL", "Kvm7720.lbl", "kvm7720.LBL", "./kvm7720.lbl",
                             "kvm7720.lbl ", "kvm7720", ""}) {
        ScriptedInstrument instrument;
        instrument.labelsFileName = name;
        EXPECT_EQ(Load(instrument), kDefaults) << "name '" << name << "'";
        EXPECT_TRUE(m_directory.empty()) << "name '" << name << "' must not write the example";
    }
}

TEST_F(LabelsFileInDirectory, WritesTheExampleByteForByteAndReadsItBack)
{
    ScriptedInstrument instrument;
    instrument.labelsFileName = "kvm7720.lbl";
    EXPECT_EQ(Load(instrument), kDefaults) << "the example is not read back while it is written";
    EXPECT_EQ(FileText("kvm7720.lbl"), kExampleFile);
    EXPECT_EQ(instrument.labelsFileNameQueries, 2) << "asked once to open, once more to compare";

    // The next start reads it: row 2 and column 1, nothing else, for any card.
    for (const char* address : {kVxi112, kGpib914, "Addr Unknown"}) {
        instrument.address = address;
        LabelEntries entries;
        // The example sets "Col 1" and "Row 2", which are the default texts as well. Starting from
        // other letters makes those two changes visible.
        Fill(entries, {"a", "b", "c", "d", "e", "f", "g", "h"});
        std::ifstream file("kvm7720.lbl", std::ios::binary);
        // The example's two label lines stand before its first tag, so the address has no say in
        // them, and only comments follow the tags. The line beginning with "will set" is not a
        // comment, but it has no keyword and so changes nothing.
        ReadLabelsFile(file, instrument, entries);
        EXPECT_EQ(Read(entries), Labels({"a", "Col 1", "c", "d", "e", "f", "Row 2", "h"}))
            << "address " << address;
    }
}

TEST_F(LabelsFileInDirectory, AnExistingExampleIsReadNotRewritten)
{
    // This text sets column 0, which the example leaves alone, so the result tells which of the
    // two was read.
    WriteFile("kvm7720.lbl", "COL0[Mine]\n");
    ScriptedInstrument instrument;
    instrument.labelsFileName = "kvm7720.lbl";
    EXPECT_EQ(Load(instrument), WithEntry(kDefaults, 0, "Mine"));
    EXPECT_EQ(FileText("kvm7720.lbl"), "COL0[Mine]\n");
}

TEST_F(LabelsFileInDirectory, ExampleThatCannotBeCreatedIsPassedOver)
{
    // A directory that is gone can take no new file, whoever runs the test.
    std::filesystem::path gone = m_directory.path() / "gone";
    std::filesystem::create_directory(gone);
    // On Linux a removed directory can stay the current one. Relative names in it can then be
    // neither opened nor created, so the reading and the writing of the example both fail.
    std::filesystem::current_path(gone);
    std::filesystem::remove(gone);
    ScriptedInstrument instrument;
    instrument.labelsFileName = "kvm7720.lbl";
    EXPECT_EQ(Load(instrument), kDefaults);
    EXPECT_FALSE(std::filesystem::exists(gone));
}

TEST_F(LabelsFileInDirectory, TheNameAsTypedIsReadAndTheLowerCasedOneOnlyWhereThatDoesNotExist)
{
    ScriptedInstrument instrument;
    // This is the lower-cased name, and the second argument of Load is the spelling as typed. The
    // test needs a file system that tells upper from lower case, since Rack.LBL and rack.lbl are
    // two files here.
    instrument.labelsFileName = "rack.lbl";
    WriteFile("Rack.LBL", "COL0[Typed]\n");
    EXPECT_EQ(Load(instrument, "Rack.LBL"), WithEntry(kDefaults, 0, "Typed"));
    EXPECT_EQ(Load(instrument, ""), kDefaults) << "no typed spelling: the lower-cased name alone";
    WriteFile("rack.lbl", "COL0[Lower]\n");
    EXPECT_EQ(Load(instrument, "Rack.LBL"), WithEntry(kDefaults, 0, "Typed")) << "both exist";
    // RACK.lbl is the exact name of neither file, so the loader falls back to rack.lbl. It does
    // not look for other spellings, or Rack.LBL could have been taken.
    EXPECT_EQ(Load(instrument, "RACK.lbl"), WithEntry(kDefaults, 0, "Lower"))
        << "no file of the typed spelling";
}

TEST_F(LabelsFileInDirectory, TheExampleIsWrittenUnderItsOwnNameForANameTypedInAnyCase)
{
    ScriptedInstrument instrument;
    instrument.labelsFileName = "kvm7720.lbl";
    // Neither spelling exists yet, so the example is written under the instrument's lower-cased
    // name, and this call still returns the defaults.
    EXPECT_EQ(Load(instrument, "KVM7720.LBL"), kDefaults);
    EXPECT_EQ(FileText("kvm7720.lbl"), kExampleFile);
    EXPECT_FALSE(std::filesystem::exists("KVM7720.LBL"));
    // Now both spellings exist. The typed one is tried first, so the example written above is not
    // the file that gets read.
    WriteFile("KVM7720.LBL", "COL0[Upper]\n");
    EXPECT_EQ(Load(instrument, "KVM7720.LBL"), WithEntry(kDefaults, 0, "Upper"));
}

// sfp.labels is on for this suite, its lines on standard error (see CMakeLists.txt).
TEST_F(LabelsFileInDirectory, TheLogSaysWhenAFileIsLargerThanTheReaderTakes)
{
    const std::string head = "COL0[Full]\n//";
    // The head is 13 characters long, so 1048576 - 13 - 1 = 1048562 fillers and the line feed
    // bring the file to exactly the limit. The filler sits in a comment and sets no label.
    const std::string atLimit = head + std::string(kMaxLabelsFileSize - head.size() - 1, 'x') + "\n";
    WriteFile("at-limit.lbl", atLimit);
    // The added line starts at offset 1048576, the first byte past the limit, so COL1 must keep
    // its default.
    WriteFile("over-limit.lbl", atLimit + "COL1[Late]\n");
    const struct {
        const char* name;
        const char* logged;
    } cases[] = {
        {"at-limit.lbl", "labels file \"at-limit.lbl\" read\n"},
        {"over-limit.lbl",
         "labels file \"over-limit.lbl\" is larger than the 1 MiB (1048576 bytes) that the reader takes"},
    };
    for (const auto& c : cases) {
        ScriptedInstrument instrument;
        instrument.labelsFileName = c.name;
        testing::internal::CaptureStderr();
        const Labels labels = Load(instrument);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(labels, WithEntry(kDefaults, 0, "Full")) << c.name << ": only the first 1 MiB is read";
        // The text is searched for and not compared whole, so the log may hold other lines and the
        // second expected text may stop before the end of its line.
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}

TEST_F(LabelsFileInDirectory, WhatIsNoRegularFileIsNeitherReadNorWaitedFor)
{
    std::filesystem::create_directory("dir.lbl");
    // Opening a pipe for reading normally blocks until a writer comes, and none does here, so a
    // loader that waited would hang the test instead of failing it.
    ASSERT_EQ(mkfifo("fifo.lbl", 0600), 0);
    // A label far past the bound, behind a megabyte of comment.
    WriteFile("huge.lbl", "COL0[Early]\n//" + std::string(kMaxLabelsFileSize, 'x') + "\nCOL1[Late]\n");
    // /dev/zero has no end and holds no line feed, so reading it without a bound would never
    // finish. Reading /proc/self/mem from its start means reading address 0, which is normally not
    // mapped, and fails. huge.lbl is a regular file and so still gives the label that stands
    // before the bound.
    const struct {
        const char* name;
        Labels labels;
    } cases[] = {
        {"dir.lbl", kDefaults},
        {"fifo.lbl", kDefaults},
        {"/dev/zero", kDefaults},
        {"/proc/self/mem", kDefaults},
        {"huge.lbl", WithEntry(kDefaults, 0, "Early")},
    };
    for (const auto& c : cases) {
        ScriptedInstrument instrument;
        instrument.labelsFileName = c.name;
        EXPECT_EQ(Load(instrument), c.labels) << c.name;
    }
}

TEST(ReadLabelsFile, AReadErrorEndsTheReadingWithTheLabelsReadSoFar)
{
    const std::string text = "COL0[First]\nCOL1[Second]\n";
    ScriptedInstrument instrument;
    // COL1 starts at offset 12, and 7 more characters take in "COL1[" and "Se", so the failure
    // comes after 19 characters. "Se" written over "Col 1" leaves the "Sel 1" expected below.
    FailingStreamBuffer buffer(text, text.find("COL1") + 7);
    std::istream file(&buffer);
    LabelEntries entries;
    Fill(entries, kDefaults);
    ReadLabelsFile(file, instrument, entries);
    EXPECT_EQ(Read(entries), WithEntry(WithEntry(kDefaults, 0, "First"), 1, "Sel 1"))
        << "the label cut off by the failure stays as a line cut off by its end would";
}

TEST_F(LabelsFileInDirectory, TheExampleIsWrittenOnlyWhereNothingHasItsName)
{
    const std::string mine = "COL0[Mine]\n";
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a file no one may read",
         [&] {
             WriteFile("kvm7720.lbl", mine);
             std::filesystem::permissions("kvm7720.lbl", std::filesystem::perms::owner_write);
         }},
        {"a directory", [] { std::filesystem::create_directory("kvm7720.lbl"); }},
        {"a link that leads nowhere", [] { std::filesystem::create_symlink("nowhere.lbl", "kvm7720.lbl"); }},
    };
    for (const auto& c : cases) {
        // Clears what the case before left under this name. A symbolic link is removed itself and
        // not followed.
        std::filesystem::remove_all("kvm7720.lbl");
        c.make();
        // symlink_status looks at the link itself. A plain status would follow the dangling link
        // and report that nothing is there, both before and after the loading.
        const auto before = std::filesystem::symlink_status("kvm7720.lbl").type();
        ScriptedInstrument instrument;
        instrument.labelsFileName = "kvm7720.lbl";
        // The labels are not compared here, because root can read the first file in spite of its
        // mode and would get its label, while another user would not.
        Load(instrument);
        EXPECT_EQ(std::filesystem::symlink_status("kvm7720.lbl").type(), before) << c.what;
        if (before == std::filesystem::file_type::regular) {
            // The file was left with write permission alone, so the owner must be allowed to read
            // it again before its text can be compared.
            std::filesystem::permissions("kvm7720.lbl", std::filesystem::perms::owner_all);
            EXPECT_EQ(FileText("kvm7720.lbl"), mine) << c.what << ": never truncated or rewritten";
        }
        // Creating a file through the dangling link would make its target appear, even though the
        // link itself would look unchanged.
        EXPECT_FALSE(std::filesystem::exists("nowhere.lbl")) << c.what;
        std::filesystem::permissions(".", std::filesystem::perms::owner_all);
    }
    std::filesystem::remove_all("kvm7720.lbl");
    EXPECT_TRUE(m_directory.empty()) << "nothing was left aside";
}

TEST_F(LabelsFileInDirectory, AnExampleThatDoesNotFitLeavesNothingBehindAndIsWrittenLater)
{
    // A file size limit fails the writing as a full disk would.
    struct rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // A write past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error that the loader can handle.
    const sighandler_t previousHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    // The example is longer than 100 bytes, so its writing must fail. Only the soft limit is
    // lowered; the hard one stays, so the old value can be set again without privileges.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ScriptedInstrument instrument;
    instrument.labelsFileName = "kvm7720.lbl";
    EXPECT_EQ(Load(instrument), kDefaults);
    // The limit and the signal handler belong to the whole process, so both are put back before
    // the second loading and before other tests write files.
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(m_directory.empty()) << "no empty or partial file, nothing aside";

    // With the old limit back, the same name leads to the complete example, which also shows that
    // the failed attempt left nothing in the way.
    Load(instrument);
    EXPECT_EQ(FileText("kvm7720.lbl"), kExampleFile) << "a later start writes the example";
}

}  // namespace
