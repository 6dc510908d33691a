#pragma once
// Bounded waits for tests: pump the thread's messages until a condition holds or the budget runs out.
#include <windows.h>
#include <functional>

namespace vyxtest {

// Pumps messages until done() answers true or budgetMs milliseconds pass. Returns done()'s last answer.
bool PumpUntil(const std::function<bool()>& done, DWORD budgetMs);

// Pumps whatever messages are waiting now.
void PumpPending();

} // namespace vyxtest
