#pragma once
// Stream, file and folder helpers of the engine.

#include <cstdint>
#include <string>

#include "platform/rtl/stream.h"

// CRC-32 of the whole stream (the zlib / IEEE 802.3 form) whatever its
// position; the position is left as it was.
std::uint32_t plxStreamCRC32(plat::Stream& Stream);

// The running program's file and its folder (with the trailing '/').
std::string GetAppFileName();
std::string GetAppPath();
std::string plxExeName();

// The system's millisecond tick counter (32 bits, wraps).
std::uint32_t plxGetTickCount();

// Creates a new empty file with a unique name from (at most three characters
// of) Prefix in TempDir, or in the system temporary folder when TempDir is
// empty or missing, and returns its path. Raises plat::EFileError when no
// file can be made.
std::string GetTempFileName(const std::string& TempDir, const std::string& Prefix);
// The system temporary folder, with the trailing '/'.
std::string GetTemporaryFolder();
std::string GetTempFile();

// Removes the folder and everything in it, ignoring failures. Symbolic links
// are removed as links, never followed.
void DeleteFolder(const std::string& Folder);

// The current local date and time as a date-time number, in whole seconds.
double plNowDateTime();

// A calendar date and time, as the file-time conversion takes it.
struct TplxSystemTime {
  std::uint16_t wYear = 0;
  std::uint16_t wMonth = 0;
  std::uint16_t wDayOfWeek = 0;
  std::uint16_t wDay = 0;
  std::uint16_t wHour = 0;
  std::uint16_t wMinute = 0;
  std::uint16_t wSecond = 0;
  std::uint16_t wMilliseconds = 0;
};

// 100-nanosecond intervals since 1 January 1601, no time-zone conversion.
// A date before 1601 (or no valid date) leaves FileTime unchanged; the result
// tells whether it was set.
bool SystemTimeToFileTime(const TplxSystemTime& SystemTime, std::int64_t& FileTime);

// Opens the path with the desktop's default application; true when that
// could be started.
bool OpenDocument(const std::string& Path);
