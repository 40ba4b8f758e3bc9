#pragma once
// What a program asks of the operating system about itself: waiting for the
// signal that asks it to end, and giving freed memory back. (The program's
// folder is plat::ProgramFolder of platform/rtl.)

namespace plat::os {

// Blocks SIGTERM and SIGINT in the calling thread and every thread it starts
// afterwards, so that only WaitForStopSignal receives them. Call first in
// main, before any thread exists.
void BlockStopSignals();
// Waits until SIGTERM or SIGINT arrives; returns the signal's number.
int WaitForStopSignal();

// Returns the allocator's free memory to the system; failures are ignored.
void TrimMemory();

}  // namespace plat::os
