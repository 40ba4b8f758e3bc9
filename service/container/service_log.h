#pragma once
// The log of the cube service: lines of the form
//   <local date and time> TAB <tag> TAB <message>
// with the tag "[INFO]", "[WARNING]" or "[ERROR]". Every call's container
// writes to the one log view of its host, from many threads at once; a view
// serialises its appends itself.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

enum TkdLogType { kdInfo, kdWarning, kdError };

// "[INFO]", "[WARNING]" or "[ERROR]".
const char* LogTag(TkdLogType Level);
// The whole line, without a line break: the current local date and time,
// a tab, the tag, a tab, the message.
std::string LogLine(const std::string& Message, TkdLogType Level);

// Where a host shows its log lines. Appends come from many threads.
class TLogView {
 public:
  virtual ~TLogView() = default;
  // Must not throw; a view that fails drops the line.
  virtual void Append(const std::string& Line, TkdLogType Level) noexcept = 0;
  // Several lines of one level in their order, as Append of each.
  virtual void AppendLines(const std::vector<std::string>& Lines, TkdLogType Level) noexcept {
    for (const std::string& line : Lines) Append(line, Level);
  }
};

// The host's log view that containers write to; nullptr (no view) until the
// host sets one. The view must outlive every call that may write to it.
void SetHostLogView(TLogView* View);
TLogView* HostLogView();

// The log view of the headless daemon: every line goes to standard error at
// once, and the last `Capacity` lines are kept for whoever asks. Lines of
// concurrent calls never interleave: each reaches standard error in one
// write (a pipe takes up to PIPE_BUF bytes whole), longer ones one at a
// time; the write is made outside the lock of the kept lines.
class TRingLogView : public TLogView {
 public:
  explicit TRingLogView(std::size_t Capacity = 1000, bool ToStderr = true);
  void Append(const std::string& Line, TkdLogType Level) noexcept override;
  // The lines in one write where they fit in one.
  void AppendLines(const std::vector<std::string>& Lines, TkdLogType Level) noexcept override;
  std::vector<std::string> Lines() const;

 private:
  void Keep(const std::string* First, const std::string* Last);
  void WriteOut(const std::string& Text);

  const std::size_t FCapacity;
  const bool FToStderr;
  mutable std::mutex FMutex;
  std::deque<std::string> FLines;
  std::mutex FLongLines;  // one long line at a time
};
