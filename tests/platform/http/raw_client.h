#pragma once
// A blocking loopback client for tests of the HTTP server: it sends bytes as
// given (whole requests, parts of one, or rubbish) and reads one answer.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

namespace plat::http::testing {

struct Answer {
  int Status = 0;  // 0: no complete answer
  std::string Head;
  std::string Body;
};

class RawClient {
 public:
  explicit RawClient(unsigned short port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connected() const { return connected_; }

  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // One answer: the head, then a body of Content-Length bytes (or up to the
  // close). Gives up after `timeout`.
  Answer Read(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Answer a;
    std::size_t headEnd;
    while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!Fill(deadline)) return a;
    }
    a.Head = buffer_.substr(0, headEnd + 2);
    buffer_.erase(0, headEnd + 4);
    std::size_t length = std::string::npos;
    const std::string lower = Lower(a.Head);
    if (const auto p = lower.find("\r\ncontent-length:"); p != std::string::npos) {
      length = std::strtoul(a.Head.c_str() + p + 17, nullptr, 10);
    }
    while (buffer_.size() < length && Fill(deadline)) {
    }
    if (length != std::string::npos && buffer_.size() < length) return a;
    a.Body = buffer_.substr(0, length);
    buffer_.erase(0, a.Body.size());
    a.Status = std::atoi(a.Head.c_str() + 9);  // "HTTP/1.1 NNN"
    return a;
  }

  // True when the server closes the connection within `timeout`.
  bool ClosedWithin(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Fill(deadline)) buffer_.clear();
    return closed_;
  }

  // True, without waiting, when the server has closed the connection.
  bool ClosedNow() { return ClosedWithin(std::chrono::milliseconds(0)); }

 private:
  static std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
  }

  // Reads what arrives before the deadline; false at the deadline or the close.
  bool Fill(std::chrono::steady_clock::time_point deadline) {
    if (closed_) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0) <= 0) return false;
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string buffer_;
};

// A whole request with the headers every test needs.
inline std::string Request(std::string_view method, std::string_view path,
                           std::string_view body = {}, std::string_view extraHeaders = {}) {
  std::string r(method);
  r += " ";
  r += path;
  r += " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  r += extraHeaders;
  r += "\r\n";
  r += body;
  return r;
}

}  // namespace plat::http::testing
