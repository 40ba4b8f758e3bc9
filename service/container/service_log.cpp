/*
 * Builds dated, tagged log lines, publishes the host's current view through one atomic pointer,
 * and implements the view that writes to standard error and keeps recent lines. An append first
 * goes out through WriteOut, without the lock on the kept lines, so a slow reader does not block
 * Lines; then Keep copies it into a bounded queue. Exceptions from either step end in the append.
 */
#include "service/container/service_log.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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

// A capacity of 0 becomes 1: Keep would otherwise find 0 == 0 on the empty queue and pop from it,
// which is undefined.
TRingLogView::TRingLogView(std::size_t Capacity, bool ToStderr)
    : FCapacity(Capacity == 0 ? 1 : Capacity), FToStderr(ToStderr) {}

void TRingLogView::WriteOut(const std::string& Text) {
  const auto write = [&] {
    std::size_t done = 0;
    while (done < Text.size()) {
      const ssize_t n = ::write(STDERR_FILENO, Text.data() + done, Text.size() - done);
      // A signal interrupted the write before any byte went out, so the same bytes are tried
      // again.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // a reader that went away loses the line
      done += static_cast<std::size_t>(n);
    }
  };
  if (Text.size() <= PIPE_BUF) {
    write();
  } else {
    std::lock_guard lock(FLongLines);
    write();
  }
}

void TRingLogView::Keep(const std::string* First, const std::string* Last) {
  std::lock_guard lock(FMutex);
  for (; First != Last; ++First) {
    // With capacity 3 and a, b, c kept, adding d drops a and leaves b, c, d.
    if (FLines.size() == FCapacity) FLines.pop_front();
    FLines.push_back(*First);
  }
}

void TRingLogView::Append(const std::string& Line, TkdLogType) noexcept {
  try {
    if (FToStderr) WriteOut(Line + "\n");
    Keep(&Line, &Line + 1);
  } catch (...) {
    // A log view that fails drops the line.
  }
}

void TRingLogView::AppendLines(const std::vector<std::string>& Lines, TkdLogType) noexcept {
  try {
    if (FToStderr) {
      std::string all;
      for (const std::string& line : Lines) all += line + "\n";
      if (all.size() <= PIPE_BUF) {
        WriteOut(all);
      } else {
        // A batch too large for one whole write goes out line by line, so other callers' lines may
        // fall between.
        for (const std::string& line : Lines) WriteOut(line + "\n");
      }
    }
    Keep(Lines.data(), Lines.data() + Lines.size());
  } catch (...) {
    // A log view that fails drops the lines.
  }
}

std::vector<std::string> TRingLogView::Lines() const {
  std::lock_guard lock(FMutex);
  return {FLines.begin(), FLines.end()};
}
