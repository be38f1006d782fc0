#pragma once

#include <atomic>
#include <mutex>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Asks a long read of the whole library, made on other threads, to stop: the connections it reads through are
// interrupted at once. SQLite's check of every page walks the file in a single step, where a progress handler is
// never called, so a flag alone is seen only once the whole file has been read.
class ReadInterrupt {
 public:
  // Any thread; asking again interrupts again.
  void ask();
  bool asked() const { return asked_.load(); }

  // While it lives, the connection reads for this read: an ask interrupts it, and one made before its statement
  // starts interrupts that statement as well. Taken and left on the thread that reads; statements still to run on
  // the connection once asked, such as a cache given back its size, wait until it is gone.
  class Watch {
   public:
    Watch(ReadInterrupt* stop, sqlite3* handle);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

   private:
    ReadInterrupt* stop_;
    sqlite3* handle_;
    sqlite3_stmt* running_ = nullptr;  // kept stepped: SQLite clears an interrupt at a start only when none runs
  };

 private:
  std::atomic<bool> asked_{false};
  std::mutex mutex_;
  std::vector<sqlite3*> reading_;  // the connections of the read under way
};
