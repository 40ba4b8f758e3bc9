#pragma once
// A SQL server browser on a loopback port, for tests of the server list: it
// answers the first request it receives with the datagrams it was given.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace plxtest {

// A browser's answer datagram around the text.
inline std::string Answer(const std::string& text) {
  std::string d(1, '\x05');
  d += static_cast<char>(text.size() & 0xFF);
  d += static_cast<char>(text.size() >> 8);
  return d + text;
}

// A browser on a loopback port: for the first request it receives it sends
// the given datagrams back to the sender, then it ends.
class TBrowser {
 public:
  explicit TBrowser(std::vector<std::string> Replies) : FReplies(std::move(Replies)) {
    FFd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &n);
    Port = ntohs(a.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  ~TBrowser() {
    FThread.join();
    close(FFd);
  }
  std::uint16_t Port = 0;
  std::string Request;

 private:
  void Serve() {
    pollfd p{FFd, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) return;
    char buffer[64];
    sockaddr_in from{};
    socklen_t n = sizeof from;
    const ssize_t got =
        recvfrom(FFd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n);
    if (got <= 0) return;
    Request.assign(buffer, static_cast<std::size_t>(got));
    for (const std::string& r : FReplies)
      sendto(FFd, r.data(), r.size(), 0, reinterpret_cast<sockaddr*>(&from), n);
  }

  int FFd = -1;
  std::vector<std::string> FReplies;
  std::thread FThread;
};

}  // namespace plxtest
