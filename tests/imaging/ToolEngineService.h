#pragma once
// The imaging engine's service on the test drives for the test program's tool object (its
// `theApp`): registered and started by the first test that asks, unregistered after the program's
// last test.

namespace drtest {

// Starts the service once and connects the tool's engine to it; with threads, also the tool's
// engine and output threads, as the running tool has them. False when the service or the threads
// do not come up.
bool StartToolEngine(bool withThreads);

} // namespace drtest
