// The card's SCPI as a table: each case a short conversation, each step a message and the answer
// it must get (or none).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CardModel.h"
#include "FileLock.h"
#include "support/SimVisa.h"

namespace {

using kvm4410::CardModel;

struct Step {
    std::string message;
    std::optional<std::string> answer;
};

struct Conversation {
    const char* name;
    std::vector<Step> steps;
};

const std::optional<std::string> kNone;

class CardConversation : public testing::TestWithParam<Conversation> {};

TEST_P(CardConversation, AnswersEachStep)
{
    CardModel card;
    for (const Step& step : GetParam().steps) {
        EXPECT_EQ(card.Execute(step.message), step.answer) << "after \"" << step.message << "\"";
    }
}

const Conversation kConversations[] = {
    {"Identity", {{"*IDN?", "KV,M4410,0,1.0"}, {"*idn?", "KV,M4410,0,1.0"}}},
    {"SelfTestAndOperationComplete",
     {{"*TST?", "0"}, {"*OPC?", "1"}, {"*OPC", kNone}, {"*ESR?", "1"}, {"*ESR?", "0"}}},
    {"CloseAndQueryOneChannel",
     {{"ROUTe:CLOSe (@12)", kNone}, {"ROUT:CLOS? (@12)", "1"}, {"ROUT:CLOS? (@21)", "0"}}},
    {"LongShortAndAnyCase",
     {{"route:close (@00)", kNone}, {":ROUT:CLOS (@01)", kNone}, {"Rout:Clos? (@00,01,02)", "1,1,0"}}},
    {"ListOfChannels", {{"ROUT:CLOS (@12,21)", kNone}, {"ROUT:CLOS? (@12,21,22)", "1,1,0"}}},
    {"WholeMatrixRange",
     {{"ROUT:CLOS (@00,13,31,33)", kNone}, {"ROUT:CLOS? (@00:33)", "1,0,0,0,0,0,0,1,0,0,0,0,0,1,0,1"}}},
    {"RangeIsARectangle", {{"ROUT:CLOS (@11:22)", kNone}, {"ROUT:CLOS? (@10:23)", "0,1,1,0,0,1,1,0"}}},
    {"ReversedRange", {{"ROUT:CLOS (@03)", kNone}, {"ROUT:CLOS? (@03:00)", "1,0,0,0"}}},
    {"OpenOneAndAll",
     {{"ROUT:CLOS (@00:33)", kNone},
      {"ROUT:OPEN (@12)", kNone},
      {"ROUT:CLOS? (@11:13)", "1,0,1"},
      {"*RST", kNone},
      {"ROUT:CLOS? (@11:13)", "0,0,0"}}},
    {"EmptyErrorQueue", {{"SYST:ERR?", "0,\"No error\""}, {"SYSTem:ERRor:NEXT?", "0,\"No error\""}}},
    {"UndefinedHeader",
     {{"ROUT:FOO (@12)", kNone},
      {"*ESR?", "32"},
      {"SYST:ERR?", "-113,\"Undefined header\""},
      {"*ESR?", "0"}}},
    {"UnknownCommonCommand", {{"*XYZ", kNone}, {"SYST:ERR?", "-113,\"Undefined header\""}}},
    {"ChannelOutOfRange",
     {{"ROUT:CLOS (@44)", kNone},
      {"*ESR?", "16"},
      {"SYST:ERR?", "-222,\"Data out of range\""},
      {"ROUT:CLOS? (@04)", kNone},
      {"SYST:ERR?", "-222,\"Data out of range\""}}},
    {"MalformedLists",
     {{"ROUT:CLOS 12", kNone},
      {"ROUT:CLOS (@)", kNone},
      {"ROUT:CLOS (@1a)", kNone},
      {"ROUT:CLOS (@12,)", kNone},
      {"ROUT:CLOS", kNone},
      {"SYST:ERR?", "-100,\"Command error\""},
      {"SYST:ERR?", "-100,\"Command error\""},
      {"SYST:ERR?", "-100,\"Command error\""},
      {"SYST:ERR?", "-100,\"Command error\""},
      {"SYST:ERR?", "-100,\"Command error\""},
      {"SYST:ERR?", "0,\"No error\""},
      {"ROUT:CLOS? (@00:33)", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"}}},
    {"HostileBytes",
     {{std::string("\x01\xff\x7f", 3), kNone},
      {"ROUT:CL\x02OS (@12)", kNone},
      {"*RST 5", kNone},
      {"SYST:ERR?", "-100,\"Command error\""},
      {"SYST:ERR?", "-100,\"Command error\""},
      {"SYST:ERR?", "-100,\"Command error\""}}},
    {"HalfMnemonicsAreUndefined", {{"ROU:CLOS (@12)", kNone}, {"SYST:ERR?", "-113,\"Undefined header\""}}},
    {"SeveralUnitsInOneMessage",
     {{"ROUT:CLOS (@12);ROUT:CLOS? (@12);*OPC?", "1;1"},
      {"*IDN?;BAD;*OPC?", "KV,M4410,0,1.0"},
      {"SYST:ERR?", "-113,\"Undefined header\""}}},
    {"ClearStatus", {{"BAD", kNone}, {"*CLS", kNone}, {"*ESR?", "0"}, {"SYST:ERR?", "0,\"No error\""}}},
    {"StatusByte",
     {{"*STB?", "0"},
      {"BAD", kNone},
      {"*STB?", "4"},  // an error queued
      {"*ESE 32", kNone},
      {"*ESE?", "32"},
      {"*STB?", "36"},  // and the command error it set, enabled
      {"*SRE 4", kNone},
      {"*STB?", "100"},  // which requests service
      {"SYST:ERR?", "-113,\"Undefined header\""},
      {"*STB?", "32"},
      {"*ESR?", "32"},
      {"*STB?", "0"},
      {"*SRE?", "4"}}},
    {"StatusMasks",
     {{"*ESE 256", kNone},
      {"*SRE x", kNone},
      {"*ESE", kNone},
      {"SYST:ERR?", "-222,\"Data out of range\""},
      {"SYST:ERR?", "-100,\"Command error\""},
      {"SYST:ERR?", "-100,\"Command error\""},
      {"*ESE?", "0"}}},
    {"BlanksAndCarriageReturn", {{"  *OPC?  \r", "1"}, {"", kNone}, {";;", kNone}}},
};

INSTANTIATE_TEST_SUITE_P(Scpi, CardConversation, testing::ValuesIn(kConversations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CardModel, ErrorQueueIsBoundedAndSaysItOverflowed)
{
    CardModel card;
    for (std::size_t i = 0; i < CardModel::kErrorQueueSize + 5; ++i) card.Execute("ROUT:CLOS (@99)");
    for (std::size_t i = 0; i + 1 < CardModel::kErrorQueueSize; ++i) {
        EXPECT_EQ(card.Execute("SYST:ERR?"), "-222,\"Data out of range\"") << "entry " << i;
    }
    EXPECT_EQ(card.Execute("SYST:ERR?"), "-350,\"Queue overflow\"");
    EXPECT_EQ(card.Execute("SYST:ERR?"), "0,\"No error\"");
    EXPECT_EQ(card.Execute("*ESR?"), "24");  // execution error and device-dependent error
}

TEST(CardModel, QueuedErrorsCountAsTheCardsOwn)
{
    CardModel card;
    card.QueueError({-222, "Data out of range"});
    card.QueueError({-100, "Command error"});
    EXPECT_EQ(card.Execute("*ESR?"), "48");
    EXPECT_EQ(card.Execute("SYST:ERR?"), "-222,\"Data out of range\"");
    EXPECT_EQ(card.Execute("SYST:ERR?"), "-100,\"Command error\"");
    EXPECT_EQ(card.Execute("SYST:ERR?"), "0,\"No error\"");
}

TEST(CardModel, OverlongMessageIsACommandError)
{
    CardModel card;
    card.RefuseOverlong();
    EXPECT_EQ(card.Execute("SYST:ERR?"), "-100,\"Command error\"");
}

TEST(CardModel, StateFileKeepsRelaysAcrossCards)
{
    simvisa_test::TempFolder folder;
    const std::string state = folder.Path("relays.state");
    {
        CardModel card(state);
        EXPECT_EQ(card.Execute("ROUT:CLOS? (@00:33)"), "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
        card.Execute("ROUT:CLOS (@12,30)");
    }
    std::ifstream in(state);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "0000\n0010\n0000\n1000\n");
    CardModel later(state);
    EXPECT_TRUE(later.IsClosed(12));
    EXPECT_TRUE(later.IsClosed(30));
    EXPECT_EQ(later.Execute("ROUT:CLOS? (@00:33)"), "0,0,0,0,0,0,1,0,0,0,0,0,1,0,0,0");
}

// The files in a folder, by name.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Contents(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

constexpr const char* kAllOpen = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";

// What is not a state file reads as an open card, said once on standard error; a change replaces
// a file of the wrong contents, and fails on one that cannot be read at all.
TEST(CardModel, StateFileThatIsNotOneReadsAsAnOpenCard)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        bool replaced;
    } cases[] = {
        {"letter", [](const std::string& path) { std::ofstream(path) << "0000\n01x0\n0000\n0000\n"; }, true},
        {"short", [](const std::string& path) { std::ofstream(path) << "0000\n"; }, true},
        {"empty", [](const std::string& path) { std::ofstream{path}; }, true},
        {"binary", [](const std::string& path) { std::ofstream(path) << std::string("\0\xff\n\x01", 4); },
         true},
        {"folder", [](const std::string& path) { std::filesystem::create_directory(path); }, false},
        {"fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, false},
    };
    for (const Case& c : cases) {
        simvisa_test::TempFolder folder;
        const std::string state = folder.Path("relays.state");
        c.make(state);
        testing::internal::CaptureStderr();
        CardModel card(state);
        EXPECT_EQ(card.Execute("ROUT:CLOS? (@00:33)"), kAllOpen) << c.name;
        EXPECT_EQ(card.Execute("ROUT:CLOS? (@00:33)"), kAllOpen) << c.name;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(state), std::string::npos) << c.name << ": " << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << c.name << ": said once: " << said;
        testing::internal::CaptureStderr();
        card.Execute("ROUT:CLOS (@12)");
        testing::internal::GetCapturedStderr();
        if (c.replaced) {
            EXPECT_EQ(Contents(state), "0000\n0010\n0000\n0000\n") << c.name;
            EXPECT_EQ(card.Execute("SYST:ERR?"), "0,\"No error\"") << c.name;
        } else {
            EXPECT_EQ(card.Execute("SYST:ERR?"), "-300,\"Device-specific error\"") << c.name;
            EXPECT_FALSE(std::filesystem::is_regular_file(state)) << c.name;
        }
    }
}

// Two cards on one file, as in two processes: each query reads the file, each change keeps the
// other card's.
TEST(CardModel, CardsOnOneFileSeeEachOthersChanges)
{
    simvisa_test::TempFolder folder;
    const std::string state = folder.Path("relays.state");
    CardModel first(state);
    CardModel second(state);
    first.Execute("ROUT:CLOS (@12)");
    second.Execute("ROUT:CLOS (@21)");
    EXPECT_EQ(first.Execute("ROUT:CLOS? (@12,21)"), "1,1");
    first.Execute("*RST");
    EXPECT_EQ(second.Execute("ROUT:CLOS? (@12,21)"), "0,0");
    EXPECT_EQ(FilesIn(folder.Path("")), (std::vector<std::string>{"relays.state", "relays.state.lock"}))
        << "no temporary file is left behind";
}

// SIGXFSZ as the process handles it: its handler, whether it is blocked, whether one waits.
struct SignalHandling {
    void (*handler)(int) = nullptr;
    bool blocked = false;
    bool pending = false;

    static SignalHandling Now()
    {
        struct sigaction action {};
        sigaction(SIGXFSZ, nullptr, &action);
        sigset_t mask;
        sigset_t pending;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        sigpending(&pending);
        return {action.sa_handler, sigismember(&mask, SIGXFSZ) == 1, sigismember(&pending, SIGXFSZ) == 1};
    }
    bool operator==(const SignalHandling&) const = default;
};

// A change that cannot be saved is not made: the relays stay, -300 is queued with its event bit,
// the message ends there, the file keeps its contents and no temporary file is left.
TEST(CardModel, StateThatCannotBeSavedChangesNothing)
{
    simvisa_test::TempFolder folder;
    const std::string state = folder.Path("relays.state");
    CardModel card(state);
    card.Execute("ROUT:CLOS (@12)");
    const std::string before = Contents(state);
    struct Case {
        const char* name;
        const char* said;  // the limit on file sizes holds for standard error's capture too
        std::function<void()> change;
    } cases[] = {
        {"another holds the lock", "relays not changed: cannot lock",
         [&] {
             const kvm4410::FileLock held(state + ".lock", kvm4410::FileLock::Clock::now());
             ASSERT_TRUE(held.Held());
             card.Execute("ROUT:CLOS (@21);*OPC");
         }},
        // Past the file-size limit the kernel sends SIGXFSZ, which ends a process that keeps its
        // default handling: the save fails instead, and the handling stays as it was.
        {"the file-size limit", "",
         [&] {
             const SignalHandling before = SignalHandling::Now();
             rlimit saved{};
             ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
             rlimit small = saved;
             small.rlim_cur = 8;
             const int quiet = open("/dev/null", O_WRONLY);
             const int standardError = dup(STDERR_FILENO);
             dup2(quiet, STDERR_FILENO);  // a capture file would meet the limit as well
             ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
             card.Execute("ROUT:CLOS (@21);*OPC");
             setrlimit(RLIMIT_FSIZE, &saved);
             dup2(standardError, STDERR_FILENO);
             close(standardError);
             close(quiet);
             EXPECT_EQ(SignalHandling::Now(), before);
             EXPECT_EQ(before.handler, SIG_DFL);
         }},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        c.change();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.said), std::string::npos) << c.name << ": " << said;
        EXPECT_EQ(card.Execute("*ESR?"), "8") << c.name << ": a device error, and *OPC did not run";
        EXPECT_EQ(card.Execute("SYST:ERR?"), "-300,\"Device-specific error\"") << c.name;
        EXPECT_EQ(card.Execute("ROUT:CLOS? (@12,21)"), "1,0") << c.name;
        EXPECT_EQ(Contents(state), before) << c.name;
        EXPECT_EQ(FilesIn(folder.Path("")), (std::vector<std::string>{"relays.state", "relays.state.lock"}))
            << c.name;
    }
    testing::internal::CaptureStderr();
    CardModel nowhere(folder.Path("missing-folder/relays.state"));
    nowhere.Execute("ROUT:CLOS (@12)");
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(nowhere.IsClosed(12));
    EXPECT_EQ(nowhere.Execute("SYST:ERR?"), "-300,\"Device-specific error\"");
}

// A state file that is a symbolic link, dangling or not, is followed: the target changes, the
// link stays a link.
TEST(CardModel, StateFileThatIsALinkIsFollowed)
{
    simvisa_test::TempFolder folder;
    std::filesystem::create_directory(folder.Path("kept"));
    std::filesystem::create_symlink("kept/target.state", folder.Path("relays.state"));
    std::filesystem::create_symlink("relays.state", folder.Path("link-to-link.state"));
    CardModel card(folder.Path("link-to-link.state"));
    card.Execute("ROUT:CLOS (@33)");
    EXPECT_TRUE(std::filesystem::is_symlink(folder.Path("relays.state")));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.Path("link-to-link.state")));
    EXPECT_EQ(Contents(folder.Path("kept/target.state")), "0000\n0000\n0000\n0001\n");
    card.Execute("ROUT:OPEN (@33)");
    EXPECT_EQ(Contents(folder.Path("kept/target.state")), "0000\n0000\n0000\n0000\n");
}

// The user's state folder is made, private to the user, by the first change, not by reading.
TEST(CardModel, StateFolderIsMadeWhenFirstNeeded)
{
    simvisa_test::TempFolder folder;
    const std::string state = folder.Path("state/kvm4410sfp/relays.state");
    CardModel card(state, kvm4410::StateFile::Folder::CreateWhenMissing);
    EXPECT_EQ(card.Execute("ROUT:CLOS? (@00:33)"), kAllOpen);
    EXPECT_FALSE(std::filesystem::exists(folder.Path("state")));
    card.Execute("ROUT:CLOS (@00)");
    EXPECT_EQ(card.Execute("SYST:ERR?"), "0,\"No error\"");
    EXPECT_EQ(Contents(state), "1000\n0000\n0000\n0000\n");
    for (const char* made : {"state", "state/kvm4410sfp"}) {
        EXPECT_EQ(std::filesystem::status(folder.Path(made)).permissions(), std::filesystem::perms::owner_all)
            << made;
    }
}

// A command that leaves every relay as it was writes nothing: the file stays the same file (a save
// renames a new one over it), and a missing file stays missing. It takes no lock either, so it
// goes through while another process holds the lock.
TEST(CardModel, ACommandThatChangesNoRelayWritesNothing)
{
    struct Case {
        const char* name;
        const char* relays;  // the file before, or null for none
        const char* command;
    } cases[] = {
        {"closing a closed relay", "0000\n0010\n0000\n0000\n", "ROUT:CLOS (@12)"},
        {"opening an open relay", "0000\n0010\n0000\n0000\n", "ROUT:OPEN (@13,21)"},
        {"a reset of an open card", "0000\n0000\n0000\n0000\n", "*RST"},
        {"opening on a card without a file", nullptr, "ROUT:OPEN (@00:33)"},
        {"a reset without a file", nullptr, "*RST"},
    };
    for (const Case& c : cases) {
        simvisa_test::TempFolder folder;
        const std::string state = folder.Path("relays.state");
        if (c.relays) std::ofstream(state) << c.relays;
        struct stat before {};
        const bool existed = stat(state.c_str(), &before) == 0;
        CardModel card(state);
        const kvm4410::FileLock held(state + ".lock", kvm4410::FileLock::Clock::now());
        ASSERT_TRUE(held.Held()) << c.name;
        EXPECT_EQ(card.Execute(std::string(c.command) + ";SYST:ERR?"), "0,\"No error\"") << c.name;
        struct stat after {};
        ASSERT_EQ(stat(state.c_str(), &after) == 0, existed) << c.name;
        if (existed) {
            EXPECT_EQ(after.st_ino, before.st_ino) << c.name << ": the file was saved anew";
            EXPECT_EQ(Contents(state), c.relays) << c.name;
        }
    }
}

// Both kinds of save keep the relays alike; the durable one also flushes them to disk, which only
// a loss of power would tell.
TEST(CardModel, DurableAndAtomicSavesKeepTheSameRelays)
{
    for (const auto durability :
         {kvm4410::StateFile::Durability::Atomic, kvm4410::StateFile::Durability::PowerLoss}) {
        simvisa_test::TempFolder folder;
        const std::string state = folder.Path("relays.state");
        CardModel card(state, kvm4410::StateFile::Folder::MustExist, durability);
        card.Execute("ROUT:CLOS (@01,32);ROUT:OPEN (@01)");
        EXPECT_EQ(Contents(state), "0000\n0000\n0000\n0010\n");
        EXPECT_EQ(FilesIn(folder.Path("")), (std::vector<std::string>{"relays.state", "relays.state.lock"}));
    }
}

// Savers killed at any point of their saves leave the file whole, old or new, and at most the one
// temporary file, which the next save takes away.
TEST(CardModel, SaversKilledMidSaveLeaveAWholeFileAndNoLitter)
{
    simvisa_test::TempFolder folder;
    const std::string state = folder.Path("relays.state");
    std::ofstream(state) << "0000\n0000\n0000\n0000\n";
    for (int saver = 0; saver < 40; ++saver) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CardModel card(state);
            for (;;) card.Execute("ROUT:CLOS (@00,33);ROUT:OPEN (@00,33)");
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200 + 97 * saver % 1500));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const std::string text = Contents(state);
        EXPECT_TRUE(text == "0000\n0000\n0000\n0000\n" || text == "1000\n0000\n0000\n0001\n") << text;
        EXPECT_LE(FilesIn(folder.Path("")).size(), 3U);
    }
    CardModel card(state);
    card.Execute("ROUT:CLOS (@12)");
    EXPECT_EQ(card.Execute("SYST:ERR?"), "0,\"No error\"");
    EXPECT_EQ(FilesIn(folder.Path("")), (std::vector<std::string>{"relays.state", "relays.state.lock"}));
}

// A state folder to be made that cannot be (a home that is a file, or in a place where nothing can
// be made) leaves the card working, its relays in memory, with one message.
TEST(CardModel, AStateFolderThatCannotBeMadeKeepsTheRelaysInMemory)
{
    simvisa_test::TempFolder folder;
    const std::string notAFolder = folder.Write("home", "a file, not a folder\n");
    for (const std::string& state :
         {notAFolder + "/.local/state/kvm4410sfp/relays.state", std::string("/proc/no-home/relays.state")}) {
        testing::internal::CaptureStderr();
        CardModel card(state, kvm4410::StateFile::Folder::CreateWhenMissing);
        card.Execute("ROUT:CLOS (@12,30)");
        card.Execute("ROUT:OPEN (@30)");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(card.Execute("SYST:ERR?"), "0,\"No error\"") << state;
        EXPECT_EQ(card.Execute("ROUT:CLOS? (@12,30)"), "1,0") << state;
        EXPECT_NE(said.find("cannot make the folder"), std::string::npos) << said;
        EXPECT_NE(said.find("kept only while the card runs"), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "said once: " << said;
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(notAFolder));
}

}  // namespace

std::size_t OpenDescriptors()
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator()));
}

// A holder that never lets go costs the askers that give up one waiting descriptor (and thread)
// in all, not one each; once it lets go, the lock can be had again.
TEST(FileLock, AskersThatGiveUpDoNotPileUp)
{
    simvisa_test::TempFolder folder;
    const std::string path = folder.Path("relays.state.lock");
    auto held = std::make_unique<kvm4410::FileLock>(path, kvm4410::FileLock::Clock::now());
    ASSERT_TRUE(held->Held());
    const std::size_t before = OpenDescriptors();
    for (int attempt = 0; attempt < 20; ++attempt) {
        const kvm4410::FileLock other(path, kvm4410::FileLock::Clock::now());
        EXPECT_FALSE(other.Held());
        EXPECT_NE(other.Failure().find("another process holds it"), std::string::npos) << other.Failure();
    }
    EXPECT_LE(OpenDescriptors(), before + 1);
    held.reset();
    const kvm4410::FileLock after(path, kvm4410::FileLock::Clock::now() + std::chrono::seconds(10));
    EXPECT_TRUE(after.Held()) << after.Failure();
}
