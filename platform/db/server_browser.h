#pragma once
// The SQL servers of the local network, as their browser services announce
// them: one broadcast request datagram (CLNT_BCAST_EX of the SQL Server
// resolution protocol) to the browser port, and the answers that arrive
// within the wait. Answers come from anyone on the network, so each is
// checked: a datagram that is not a well-formed answer is passed over, and
// only names of printable characters count.

#include <cstdint>
#include <string>
#include <vector>

namespace plat::db {

struct ServerBrowse {
  std::string Address = "255.255.255.255";  // IPv4, dotted
  std::uint16_t Port = 1434;
  int WaitMs = 1000;
};

// The server names in the order their first answer came, each once (at most
// 1024). Raises plat::Error when the request cannot be sent.
std::vector<std::string> ListSqlServers(const ServerBrowse& Where = {});

// The names of the servers in one answer datagram ("ServerName;A;InstanceName;
// B;...;;" after its three-byte header); empty for anything else.
std::vector<std::string> ParseServerAnswer(const std::string& Datagram);

}  // namespace plat::db
