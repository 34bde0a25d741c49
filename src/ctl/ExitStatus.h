#pragma once
// kvm4410ctl's exit statuses, which scripts test.

enum ExitStatus : int {
    kExitDone = 0,
    kExitCardFailed = 1,  // the card refused or failed, or the outcome of a command is unknown
    kExitUsage = 2,       // the command line is wrong, or it must name one of several cards (-a)
    kExitNoCard = 3,      // no VISA, no driver, no resource manager, or no card found
};
