// The help file quotes the panel's messages and its title as the program words them, so that a
// user can find in it what the screen says.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "instrument/ReportInstrumentError.h"
#include "panel/Pan1Obj.h"
#include "resources/Resource.h"
#include "resources/SfpResources.h"
#include "support/BuildPaths.h"

namespace {

// The help file's text as a reader sees it: entities decoded, each run of blanks and line ends
// one blank.
std::string ReadableHelp()
{
    std::ifstream file(ProgramPath("kvm4410.hlp"));
    std::ostringstream contents;
    contents << file.rdbuf();
    const std::string html = contents.str();
    std::string text;
    for (std::size_t i = 0; i < html.size(); ++i) {
        if (html[i] == '&') {
            const std::size_t end = html.find(';', i);
            const std::string entity = html.substr(i, end - i + 1);
            text += entity == "&gt;" ? ">" : entity == "&lt;" ? "<" : entity == "&amp;" ? "&" : entity;
            i = end;
        } else if (html[i] == ' ' || html[i] == '\n') {
            if (!text.empty() && text.back() != ' ') text += ' ';
        } else {
            text += html[i];
        }
    }
    return text;
}

std::string String(UINT id)
{
    for (const StringResource& string : SfpResources().strings)
        if (string.id == id) return string.text;
    return "(string " + std::to_string(id) + " missing)";
}

TEST(HelpFile, QuotesTheMessagesAndTheTitleAsTheProgramShowsThem)
{
    const std::string help = ReadableHelp();
    ASSERT_FALSE(help.empty()) << ProgramPath("kvm4410.hlp");
    const std::string quoted[] = {
        String(IDS_TIME_OUT),
        String(IDS_API_FAILURE),
        String(IDS_SELFTEST_PASSED),
        // The format up to its first field.
        String(IDS_INSTRUMENT_ERROR).substr(0, String(IDS_INSTRUMENT_ERROR).find('%')),
        kUnnamedCardError,
        String(IDS_MAIN_TITLE) + kUnconfirmedTitleSuffix,
    };
    for (const std::string& text : quoted) {
        EXPECT_NE(help.find("\"" + text + "\""), std::string::npos) << text;
    }
}

}  // namespace
