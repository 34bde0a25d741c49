#pragma once
// kvm4410ctl's commands on the card. Output for people on standard output, or JSON with --json;
// failures on standard error.

#include "ctl/CtlCommandLine.h"

// Runs the command line's command and gives the exit status (ExitStatus.h).
int RunCommand(const CtlCommandLine& commandLine);
