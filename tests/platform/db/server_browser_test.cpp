// The SQL server list: a browser answering on a loopback port, and what is
// made of the answers of anyone on the network.

#include "platform/db/server_browser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/error.h"
#include "tests/platform/db/sql_browser.h"

namespace {

using plat::db::ListSqlServers;
using plat::db::ParseServerAnswer;
using plxtest::Answer;
using plxtest::TBrowser;

TEST(ServerBrowser, TheServersOfTheAnswersComeInTheirOrderEachOnce) {
  TBrowser browser({
      Answer("ServerName;DBHOST1;InstanceName;MSSQLSERVER;IsClustered;No;Version;15.0.2000.5;"
             "tcp;1433;;ServerName;DBHOST1;InstanceName;REPORTS;IsClustered;No;Version;15.0;"
             "tcp;50123;;"),
      "\x05\x01",  // too short for its size
      Answer("ServerName;DBHOST2;InstanceName;SQLEXPRESS;tcp;1433;;"),
      std::string("\x04\x05\x00", 3) + "xxxxx",  // not an answer
      Answer("ServerName;DBHOST1;InstanceName;OTHER;;"),
  });
  const std::vector<std::string> names = ListSqlServers({"127.0.0.1", browser.Port, 300});
  EXPECT_EQ(browser.Request, "\x02");
  EXPECT_EQ(names, (std::vector<std::string>{"DBHOST1", "DBHOST2"}));
}

TEST(ServerBrowser, OnlyWellFormedAnswersWithPrintableNamesCount) {
  const struct {
    std::string Datagram;
    std::vector<std::string> Names;
  } cases[] = {
      {Answer("ServerName;A;InstanceName;I;;"), {"A"}},
      {Answer("InstanceName;I;ServerName;B;tcp;1433;;ServerName;C;;"), {"B", "C"}},
      {Answer("ServerName;;InstanceName;I;;"), {}},
      {Answer(std::string("ServerName;A\nB;;")), {}},
      {Answer("ServerName;" + std::string(256, 'x') + ";;"), {}},
      {Answer("ServerName;A;;").substr(0, 8), {}},  // cut short: its size says more
      {Answer("ServerName;A;;") + "tail", {}},      // more than its size
      {Answer("ServerName"), {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseServerAnswer(c.Datagram), c.Names) << c.Datagram;
}

TEST(ServerBrowser, NoAnswerIsAnEmptyListAndABadAddressAnError) {
  TBrowser silent({});
  EXPECT_TRUE(ListSqlServers({"127.0.0.1", silent.Port, 100}).empty());
  EXPECT_THROW(ListSqlServers({"not-an-address", 1434, 100}), plat::Error);
}

}  // namespace
