#pragma once
// kvm4410ctl discover [HOST...]: the VXI-11 instruments of the hosts named, or of the hosts that
// answer VISA's search for LAN instruments (a broadcast, which discover turns on for simvisa,
// bounded by --wait), and the card behind each GPIB gateway among them. With --save, the cards
// found go into the user's rack description. Gives the exit status (ExitStatus.h).

#include "ctl/CtlCommandLine.h"

int Discover(const CtlCommandLine& commandLine);
