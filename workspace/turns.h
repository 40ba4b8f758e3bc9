#pragma once
// The turn of one writer at one thing in this process: writers of the same
// key wait for each other, each holding its turn from the construction of a
// TTurn to its end. The table of turns keeps an entry only while someone
// holds or waits for it. A call told to stop while it waits raises
// plat::ECancelled (platform/rtl/call_limits.h).

#include <cstddef>
#include <string>

class TTurn {
 public:
  explicit TTurn(std::string Key);
  ~TTurn();
  TTurn(const TTurn&) = delete;
  TTurn& operator=(const TTurn&) = delete;

  // The keys whose turn is held or waited for now.
  static std::size_t Entries();

 private:
  struct TEntry;
  struct TTable;
  static TTable& Table();
  std::string FKey;
  TEntry* FEntry;
};
