#pragma once
// A stream over a file on disk. Reads and writes go through one buffer, so
// the many small scalar reads and writes of the binary formats stay cheap.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/stream.h"

namespace plat {

enum class FileMode {
  OpenRead,       // existing file, read only
  Create,         // created, or emptied when it exists; read and write
  OpenReadWrite,  // existing file, read and write
};

class FileStream : public Stream {
 public:
  // Raises EFileError with the path and the system's reason.
  FileStream(const std::string& path, FileMode mode);
  // Takes over an open descriptor (closed by the stream).
  FileStream(int fd, std::string path);
  ~FileStream() override;  // writes what is buffered; errors are lost, call Flush first
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Position() override { return pos_; }
  std::int64_t Size() override;
  void SetSize(std::int64_t size) override;

  // Hands the buffered bytes to the system; raises EFileError on failure.
  void Flush();
  // Flush, then forces the data to the disk.
  void Sync();
  // Flush and close; later calls do nothing. Raises on failure.
  void Close();

  const std::string& Path() const { return path_; }

 private:
  void FlushWrites();
  [[noreturn]] void Fail(const char* what, int err) const;

  int fd_ = -1;
  bool writable_ = true;
  std::string path_;
  std::int64_t pos_ = 0;
  std::vector<std::uint8_t> buf_;
  // Buffer holds either bytes read from buf_start_ (read_len_ of them) or
  // bytes waiting to be written at buf_start_ (write_len_ of them), never both.
  std::int64_t buf_start_ = 0;
  std::size_t read_len_ = 0;
  std::size_t write_len_ = 0;
};

// The whole content of a file; raises EFileError when it cannot be read.
std::string ReadFileContent(const std::string& path);

}  // namespace plat
