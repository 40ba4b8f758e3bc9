/*
 * Gives the engine a stream checksum, program and temporary paths, a calendar conversion and a way
 * to open documents. The path, tick and folder helpers are thin calls into the platform layer,
 * while the checksum, the date arithmetic and the process launch are worked out here. No function
 * keeps state of its own between calls.
 */
#include "engine/cube/base/utils.h"

#include <spawn.h>
#include <sys/wait.h>
#include <zlib.h>

#include <ctime>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/tick.h"

extern char** environ;

std::uint32_t plxStreamCRC32(plat::Stream& Stream) {
  const std::int64_t saved = Stream.Position();
  Stream.SetPosition(0);
  uLong crc = crc32(0L, Z_NULL, 0);
  std::vector<unsigned char> buf(64 * 1024);
  try {
    for (;;) {
      const std::size_t n = Stream.Read(buf.data(), buf.size());
      if (n == 0) break;
      crc = crc32(crc, buf.data(), static_cast<uInt>(n));
    }
  } catch (...) {
    // A failed read must also leave the caller's position as it was, so it is restored before the
    // exception goes on.
    Stream.SetPosition(saved);
    throw;
  }
  Stream.SetPosition(saved);
  return static_cast<std::uint32_t>(crc);
}

std::string GetAppFileName() {
  return plat::ProgramFile();
}
std::string GetAppPath() {
  return plat::ProgramFolder();
}
std::string plxExeName() {
  return plat::ProgramFile();
}

std::uint32_t plxGetTickCount() {
  return plat::GetTickCount();
}

std::string GetTempFileName(const std::string& TempDir, const std::string& Prefix) {
  const std::string folder =
      !TempDir.empty() && plat::DirectoryExists(TempDir) ? TempDir : plat::TempFolder();
  return plat::CreateUniqueTempFile(plat::IncludeTrailingPathDelimiter(folder),
                                    Prefix.substr(0, 3));
}

std::string GetTemporaryFolder() {
  return plat::IncludeTrailingPathDelimiter(plat::TempFolder());
}

std::string GetTempFile() {
  return GetTempFileName(GetTemporaryFolder(), "pl");
}

void DeleteFolder(const std::string& Folder) {
  plat::DeleteFolder(Folder);
}

bool SystemTimeToFileTime(const TplxSystemTime& SystemTime, std::int64_t& FileTime) {
  const unsigned y = SystemTime.wYear, m = SystemTime.wMonth, d = SystemTime.wDay;
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month is tested before it indexes kDays. 29 February passes for 2000 but not for 1900,
  // which 100 divides and 400 does not.
  if (y < 1601 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] + (m == 2 && leap ? 1 : 0))
    return false;
  if (SystemTime.wHour > 23 || SystemTime.wMinute > 59 || SystemTime.wSecond > 59 ||
      SystemTime.wMilliseconds > 999)
    return false;
  // Days since 1601-01-01 (proleptic Gregorian), counted from 0000-03-01 first.
  auto dayNumber = [](std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last.
    year -= month <= 2;
    const std::int64_t era = year / 400;
    const auto yoe = static_cast<unsigned>(year - era * 400);
    // Day within the March-based year: 1 March gives 0, 1 January gives (153 * 10 + 2) / 5 = 306.
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    return era * 146097 + std::int64_t(yoe * 365 + yoe / 4 - yoe / 100 + doy);
  };
  // For 1 January 1970 this is 719468 - 584694 = 134774 days.
  const std::int64_t days = dayNumber(y, m, d) - dayNumber(1601, 1, 1);
  const std::int64_t ms =
      ((std::int64_t(SystemTime.wHour) * 60 + SystemTime.wMinute) * 60 + SystemTime.wSecond) *
          1000 +
      SystemTime.wMilliseconds;
  FileTime = days * 864000000000LL + ms * 10000;
  return true;
}

bool OpenDocument(const std::string& Path) {
  // No shell: the path goes to the opener as one argument.
  pid_t pid = 0;
  std::string prog = "xdg-open";
  char* argv[] = {prog.data(), const_cast<char*>(Path.c_str()), nullptr};
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  // Blocks until the opener exits, which also reaps the child so that no zombie stays behind.
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double plNowDateTime() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // tm_year counts from 1900 and tm_mon from 0.
  return plat::EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                              local.tm_min, local.tm_sec, 0);
}
