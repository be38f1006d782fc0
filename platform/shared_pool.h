#pragma once

// The application's shared thread pool (QThreadPool::globalInstance()). Qt gives it as many threads as the computer
// has processors, but some work holds one for its whole length (a whole disk's scan, three at once): on a computer
// of two processors the third scan and every other piece of background work (library reads, the disks' lists)
// waited behind them.
namespace SharedPool {

constexpr int atLeast = 8;

// Called once by the program's start, before any work is given to the pool. `processors`: the computer's.
void size(int processors);
void size();

}  // namespace SharedPool
