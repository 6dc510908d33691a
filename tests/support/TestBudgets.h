#pragma once
// How long a test waits for something, in one place. A test never sleeps to let something happen:
// it waits for the condition (vyxtest::WaitUntil, PumpUntil) with one of these limits, and the
// wait ends as soon as the condition holds. The limits are generous (a loaded CI machine under
// Wine), so that a wait that runs out means the thing did not happen, not that the machine was slow.
#include <windows.h>

namespace vyxtest {
namespace budget {

// A window of this process shows, paints, gets a posted message or a timer of its own.
const DWORD kWindowMs = 5000;
// A window finishes painting for its picture: nothing pending, two copies of the screen equal.
const DWORD kPaintMs = 10000;
// The interval between the two copies of the screen a picture compares.
const DWORD kPaintIntervalMs = 100;
// The shell hands the program its icons (the system image lists, a folder's or a drive's icon,
// read in steps from the message loop): under Wine each one reads the registry and files.
const DWORD kShellIconsMs = 30000;
// A modal loop driven through the window layer's seam ends; after that it is ended with IDABORT.
// Its steps take screen pictures and give real input, which wait for the screen that every test
// program of the run shares: the limit leaves room for another program's turn.
const DWORD kModalMs = 60000;
// An engine event crosses from the engine (in this process or in the service) to a callback.
const DWORD kEngineEventMs = 15000;
// The service manager brings the engine service to a state (running, stopped).
const DWORD kServiceStateMs = 30000;
// A helper program (the service program's -RegServer, a second client) runs to its end.
const DWORD kProgramMs = 60000;
// An engine job runs from its start to its end.
const DWORD kJobMs = 60000;
// An image job of the imaging tool on the test drives runs from its start to its end (the tool
// starts its own engine and images a whole volume).
const DWORD kImageJobMs = 240000;
// How long a test watches for something that must NOT happen (vyxtest::StaysFalse): long enough
// for a wrong message, event or file to show up on this machine, short enough to keep runs quick.
const DWORD kQuietMs = 1000;
// A scheduled run that must not start is watched this long past the time it falls due (the
// engine's scheduler looks once a second).
const DWORD kDueRunMs = 6000;

} // namespace budget
} // namespace vyxtest
