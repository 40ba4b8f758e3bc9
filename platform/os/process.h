#pragma once
// What a program asks of the operating system about itself: waiting for the
// signal that asks it to end, giving freed memory back, the machine's memory
// and names. (The program's folder is plat::ProgramFolder of platform/rtl.)

#include <cstdint>
#include <string>
#include <vector>

namespace plat::os {

// Blocks SIGTERM and SIGINT in the calling thread and every thread it starts
// afterwards, so that only WaitForStopSignal receives them. Call first in
// main, before any thread exists.
void BlockStopSignals();
// Waits until SIGTERM or SIGINT arrives; returns the signal's number.
int WaitForStopSignal();

// Returns the allocator's free memory to the system; failures are ignored.
void TrimMemory();
// The process's private memory in RAM that its allocator holds without
// using it (freed blocks it keeps for later, thread stacks and the like
// included): the resident private bytes less the bytes the allocator has
// handed out. An estimate, read in a few microseconds; 0 where it cannot
// be read.
std::uint64_t UnusedResidentBytes();

// The machine's physical memory in bytes (0 when it cannot be told).
std::uint64_t PhysicalMemoryBytes();

// The names the machine calls itself: its host name and, when that has
// dots, the part before the first. No name service is asked.
std::vector<std::string> MachineNames();

}  // namespace plat::os
