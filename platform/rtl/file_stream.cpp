/*
 * Reads and writes a file through a POSIX descriptor, with one 64 KiB buffer that serves either
 * reading or writing at a time. The stream keeps its own position in pos_ and uses pread and
 * pwrite, so the descriptor's own offset plays no part. Read first writes out pending bytes, and
 * Write first discards read ones, which keeps the two uses apart. Failed system calls surface as
 * EFileError with the path and reason.
 */
#include "platform/rtl/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace plat {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

std::string Reason(int err) {
  return std::strerror(err);
}

}  // namespace

FileStream::FileStream(const std::string& path, FileMode mode) : path_(path) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case FileMode::OpenRead:
      flags |= O_RDONLY;
      break;
    case FileMode::Create:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
    case FileMode::OpenReadWrite:
      flags |= O_RDWR;
      break;
  }
  do {
    fd_ = ::open(path.c_str(), flags, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    // Saved at once, because building the message may change errno.
    const int err = errno;
    const char* what = mode == FileMode::Create ? "Cannot create file" : "Cannot open file";
    throw EFileError(std::string(what) + " \"" + path + "\". " + Reason(err));
  }
  writable_ = mode != FileMode::OpenRead;
  struct stat st {};
  // The system lets a directory be opened for reading, so it is caught here. The destructor does
  // not run when a constructor throws, hence the explicit close.
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw EFileError("Cannot open file \"" + path + "\". " + Reason(EISDIR));
  }
}

FileStream::FileStream(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
  // Whether writing is allowed comes from the descriptor's access mode; if that cannot be read,
  // the stream counts as read-only. The position starts at 0 whatever the descriptor's offset is.
  const int flags = ::fcntl(fd_, F_GETFL);
  writable_ = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

FileStream::~FileStream() {
  try {
    Close();
  } catch (const Error&) {
    // Callers that care about the last write call Flush or Close themselves.
  }
}

void FileStream::Fail(const char* what, int err) const {
  throw EFileError(std::string(what) + " \"" + path_ + "\". " + Reason(err));
}

std::size_t FileStream::Read(void* buffer, std::size_t count) {
  if (count == 0) return 0;
  if (fd_ < 0) Fail("Error reading file", EBADF);
  // Pending bytes must reach the file first, both to be seen by this read and to free the buffer.
  FlushWrites();
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    // From the buffer when it covers the position.
    if (read_len_ > 0 && pos_ >= buf_start_ &&
        pos_ < buf_start_ + static_cast<std::int64_t>(read_len_)) {
      const auto at = static_cast<std::size_t>(pos_ - buf_start_);
      const std::size_t n = std::min(count - done, read_len_ - at);
      std::memcpy(out + done, buf_.data() + at, n);
      done += n;
      pos_ += static_cast<std::int64_t>(n);
      continue;
    }
    const std::size_t want = count - done;
    // Requests of 64 KiB or more go straight to the caller's memory. Smaller ones fill the buffer,
    // and the next pass of the loop copies from it. A count below the request means the end of the
    // file was reached.
    const bool direct = want >= kBufferSize;
    if (!direct && buf_.size() < kBufferSize) buf_.resize(kBufferSize);
    std::uint8_t* dst = direct ? out + done : buf_.data();
    const std::size_t len = direct ? want : kBufferSize;
    ssize_t got;
    do {
      got = ::pread(fd_, dst, len, pos_);
    } while (got < 0 && errno == EINTR);
    if (got < 0) Fail("Error reading file", errno);
    if (got == 0) break;
    if (direct) {
      done += static_cast<std::size_t>(got);
      pos_ += got;
    } else {
      buf_start_ = pos_;
      read_len_ = static_cast<std::size_t>(got);
    }
  }
  return done;
}

std::size_t FileStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  if (fd_ < 0 || !writable_) Fail("Error writing file", EBADF);
  read_len_ = 0;
  // Pending bytes form one unbroken run from buf_start_, so a write after a Seek elsewhere has to
  // start a new run.
  if (write_len_ > 0 && pos_ != buf_start_ + static_cast<std::int64_t>(write_len_)) FlushWrites();
  // With 65,000 bytes pending, 1,000 more would pass 65,536, so the old run goes out first. For a
  // large write this also empties the buffer, which keeps the bytes in order.
  if (write_len_ + count > kBufferSize) FlushWrites();
  if (count >= kBufferSize) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = ::pwrite(fd_, p + done, count - done, pos_);
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail("Error writing file", errno);
      }
      // pwrite may take fewer bytes than asked; the loop carries on with the rest.
      done += static_cast<std::size_t>(n);
      pos_ += n;
    }
    return count;
  }
  if (buf_.size() < kBufferSize) buf_.resize(kBufferSize);
  if (write_len_ == 0) buf_start_ = pos_;
  std::memcpy(buf_.data() + write_len_, buffer, count);
  write_len_ += count;
  pos_ += static_cast<std::int64_t>(count);
  return count;
}

void FileStream::FlushWrites() {
  std::size_t done = 0;
  while (done < write_len_) {
    const ssize_t n = ::pwrite(fd_, buf_.data() + done, write_len_ - done,
                               buf_start_ + static_cast<std::int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      write_len_ = 0;  // the bytes are lost; raising again for them would repeat the error
      Fail("Error writing file", err);
    }
    done += static_cast<std::size_t>(n);
  }
  write_len_ = 0;
}

// Moves pos_ without touching the buffer; Read and Write compare pos_ with the buffered range
// themselves. A position past the end is allowed, and reading there returns 0.
std::int64_t FileStream::Seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == SeekOrigin::Current) base = pos_;
  if (origin == SeekOrigin::End) base = Size();
  const std::int64_t p = base + offset;
  if (p < 0) throw EStreamError("Stream seek error");
  pos_ = p;
  return p;
}

std::int64_t FileStream::Size() {
  if (fd_ < 0) Fail("Error reading file", EBADF);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) Fail("Error reading file", errno);
  // Buffered bytes may reach beyond the file on disk: 100 bytes there and 50 pending at 80 make a
  // size of 130.
  const std::int64_t pending = write_len_ ? buf_start_ + static_cast<std::int64_t>(write_len_) : 0;
  return std::max<std::int64_t>(st.st_size, pending);
}

void FileStream::SetSize(std::int64_t size) {
  if (size < 0) throw EStreamError("Stream size error");
  if (fd_ < 0) Fail("Error writing file", EBADF);
  // Must precede the cut, or a later flush could write old bytes past the new end and lengthen the
  // file again.
  FlushWrites();
  read_len_ = 0;
  if (::ftruncate(fd_, size) != 0) Fail("Error writing file", errno);
  if (pos_ > size) pos_ = size;
}

void FileStream::Flush() {
  if (fd_ >= 0) FlushWrites();
}

void FileStream::Sync() {
  Flush();
  if (fd_ >= 0 && ::fsync(fd_) != 0) Fail("Error writing file", errno);
}

void FileStream::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  try {
    FlushWrites();
  } catch (...) {
    ::close(fd);
    fd_ = -1;
    throw;
  }
  // Cleared before close reports its result, so that a throw here does not lead the destructor to
  // close the same number again, which may by then belong to another file.
  fd_ = -1;
  // close() may report a failed delayed write (network file systems).
  if (::close(fd) != 0 && errno != EINTR) Fail("Error writing file", errno);
}

std::string ReadFileContent(const std::string& path) {
  FileStream in(path, FileMode::OpenRead);
  const std::int64_t size = in.Size();
  // The size is taken once, so bytes appended to the file after this are not included.
  std::string out(static_cast<std::size_t>(size), '\0');
  in.ReadBuffer(out.data(), out.size());
  return out;
}

}  // namespace plat
