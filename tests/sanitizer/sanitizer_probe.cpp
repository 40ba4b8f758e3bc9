// Does one faulty thing named by its argument and exits 0, so that only the
// sanitizer's report tells the fault.
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {
int* volatile gKept = nullptr;
volatile int gMax = INT_MAX;
int gShared = 0;
}  // namespace

int main(int argc, char** argv) {
  const char* what = argc > 1 ? argv[1] : "";
  if (std::strcmp(what, "leak") == 0) {
    gKept = new int[4];
    gKept = nullptr;
  } else if (std::strcmp(what, "overflow") == 0) {
    const int v = gMax;
    std::printf("%d\n", v + 1);
  } else if (std::strcmp(what, "race") == 0) {
    // Two threads write one int without a lock.
    std::thread other([] { ++gShared; });
    ++gShared;
    other.join();
  }
  return 0;
}
