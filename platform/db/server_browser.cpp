/*
 * Sends a one-byte UDP request and gathers server names from the replies until the deadline passes
 * or the list is full. ListSqlServers owns the socket and the wait; ParseServerAnswer does no
 * input or output and turns one datagram into names. It returns an empty list for a malformed
 * datagram, so a bad reply does not end the wait for others.
 */
#include "platform/db/server_browser.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/rtl/error.h"

namespace plat::db {

namespace {

constexpr unsigned char kBroadcastRequest = 0x02;  // CLNT_BCAST_EX
constexpr unsigned char kAnswer = 0x05;            // SVR_RESP
constexpr std::size_t kMaxServers = 1024;
constexpr std::size_t kMaxNameLength = 255;

class Socket {
 public:
  // Does not throw: a failed call leaves a negative fd, which the user of the class must test.
  Socket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Reads errno, so call it straight after the failed call, before another one can change it.
[[noreturn]] void Fail(const std::string& what) {
  throw Error("SQL server list: " + what + ": " + std::strerror(errno));
}

bool Printable(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the test; as unsigned
    // they pass, so non-ASCII names are kept.
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u != 0x7F;
  });
}

}  // namespace

std::vector<std::string> ParseServerAnswer(const std::string& Datagram) {
  std::vector<std::string> names;
  if (Datagram.size() < 3 || static_cast<unsigned char>(Datagram[0]) != kAnswer) return names;
  // The length is stored low byte first: 0x2C 0x01 gives 0x2C + 0x100 = 300, so the datagram must
  // be 303 bytes long.
  const std::size_t size = static_cast<unsigned char>(Datagram[1]) |
                           (static_cast<std::size_t>(static_cast<unsigned char>(Datagram[2])) << 8);
  if (size != Datagram.size() - 3) return names;
  // Pairs of key and value, each ended by ';'; an empty key ends one
  // instance's pairs and the next may follow.
  const std::string text = Datagram.substr(3);
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ';') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  for (std::size_t i = 0; i < parts.size();) {
    if (parts[i].empty()) {
      ++i;
      continue;
    }
    if (i + 1 >= parts.size()) break;
    const std::string& value = parts[i + 1];
    if (parts[i] == "ServerName" && !value.empty() && value.size() <= kMaxNameLength &&
        Printable(value) && std::find(names.begin(), names.end(), value) == names.end()) {
      names.push_back(value);
    }
    // Stepping over the value as well keeps a server whose name is "ServerName" from being read as
    // a key, and an empty value from being read as a separator.
    i += 2;
  }
  return names;
}

std::vector<std::string> ListSqlServers(const ServerBrowse& Where) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(Where.Port);
  if (::inet_pton(AF_INET, Where.Address.c_str(), &to.sin_addr) != 1) {
    throw Error("SQL server list: not an IPv4 address: " + Where.Address);
  }
  Socket s;
  if (s.fd() < 0) Fail("socket");
  const int on = 1;
  if (::setsockopt(s.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) Fail("broadcast");
  const unsigned char request = kBroadcastRequest;
  if (::sendto(s.fd(), &request, 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 1) {
    Fail("send");
  }
  std::vector<std::string> names;
  // One deadline covers the whole wait, so a stream of replies cannot extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Where.WaitMs);
  std::string buffer(65536, '\0');
  while (names.size() < kMaxServers) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    // Also keeps a negative timeout from poll, which would wait without end.
    if (left <= 0) break;
    pollfd p{s.fd(), POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    // poll can report a datagram that the kernel then drops, for example for a bad checksum; a
    // blocking read would then overrun the deadline.
    const ssize_t n = ::recv(s.fd(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n < 0) {
      // An ICMP error of an earlier datagram, or nothing after all: go on waiting.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNREFUSED)
        continue;
      Fail("receive");
    }
    for (std::string& name : ParseServerAnswer(buffer.substr(0, static_cast<std::size_t>(n)))) {
      // The limit is tested again here because one datagram can carry several names.
      if (names.size() < kMaxServers && std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(std::move(name));
    }
  }
  return names;
}

}  // namespace plat::db
