#pragma once
// Bounded waits for tests: pump the thread's messages until a condition holds or the budget runs
// out (budgets: TestBudgets.h). Never Sleep to let something happen.
//
//     EXPECT_TRUE(vyxtest::WaitUntil([&] { return seen.load(); }, vyxtest::budget::kEngineEventMs,
//                                    "the logs-changed event"));
//     EXPECT_TRUE(vyxtest::StaysFalse([&] { return peer.Connections() > 0; }, vyxtest::budget::kQuietMs,
//                                     "a connection for bad input"));
#include <windows.h>
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include "TestBudgets.h"

namespace vyxtest {

// Pumps messages until done() answers true or budgetMs milliseconds pass. Returns done()'s last answer.
bool PumpUntil(const std::function<bool()>& done, DWORD budgetMs);

// Pumps whatever messages are waiting now.
void PumpPending();

// PumpUntil for assertions: fails with "<what> did not happen within N ms".
::testing::AssertionResult WaitUntil(const std::function<bool()>& done, DWORD budgetMs, const std::string& what);

// Pumps messages for the whole budget and succeeds when happened() never answered true; fails with
// "<what> happened after N ms" as soon as it does.
::testing::AssertionResult StaysFalse(const std::function<bool()>& happened, DWORD budgetMs, const std::string& what);

// Runs work on a thread of its own and answers whether it ended within budgetMs; a work that did
// not (a call that blocks) is left behind with its thread, and what it captured stays alive until
// it ends. The thread is a Windows thread: a std::thread detached at once may, under load, never
// run at all with this toolchain's thread library.
bool EndsWithin(std::function<void()> work, DWORD budgetMs);

} // namespace vyxtest
