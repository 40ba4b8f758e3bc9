#include "service/container/service_log.h"

#include <atomic>
#include <cstdio>

#include "platform/locale/date_format.h"
#include "platform/rtl/datetime.h"

namespace {

std::atomic<TLogView*> gHostLogView{nullptr};

}  // namespace

const char* LogTag(TkdLogType Level) {
  switch (Level) {
    case kdWarning:
      return "[WARNING]";
    case kdError:
      return "[ERROR]";
    case kdInfo:
    default:
      return "[INFO]";
  }
}

std::string LogLine(const std::string& Message, TkdLogType Level) {
  std::string line = plat::FormatDateTime("c", plat::Now());
  line += '\t';
  line += LogTag(Level);
  line += '\t';
  line += Message;
  return line;
}

void SetHostLogView(TLogView* View) {
  gHostLogView.store(View);
}

TLogView* HostLogView() {
  return gHostLogView.load();
}

TRingLogView::TRingLogView(std::size_t Capacity, bool ToStderr)
    : FCapacity(Capacity == 0 ? 1 : Capacity), FToStderr(ToStderr) {}

void TRingLogView::Append(const std::string& Line, TkdLogType) noexcept {
  try {
    std::lock_guard lock(FMutex);
    if (FToStderr) {
      // One write per line, so lines of concurrent calls never interleave.
      const std::string out = Line + "\n";
      std::fwrite(out.data(), 1, out.size(), stderr);
      std::fflush(stderr);
    }
    if (FLines.size() == FCapacity) FLines.pop_front();
    FLines.push_back(Line);
  } catch (...) {
    // A log view that fails drops the line.
  }
}

std::vector<std::string> TRingLogView::Lines() const {
  std::lock_guard lock(FMutex);
  return {FLines.begin(), FLines.end()};
}
