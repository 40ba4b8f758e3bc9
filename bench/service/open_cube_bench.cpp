// Opening the 1,000,000-row demo cube in the service's container, from its
// fact query and from its cache file, with its stored layout applied and its
// cells computed (rows Region, columns the year of OrderDate, sum of Amount);
// then GetCubeDimensions, the whole operation (login, container, one-row
// open, layout) as one client calls it over SOAP on loopback.
//
// The demo rows come from bench/demo_data.h (scripts/make_demo_data.py),
// copied into a program folder of the run whose SQLite database is the
// repository and the fact server at once (server mode). Manual and bounded:
//   build/bench/bench_open_cube_bench

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "bench/demo_data.h"
#include "engine/cube/cube.h"
#include "platform/rtl/paths.h"
#include "repository/cache_files.h"
#include "repository/password_hash.h"
#include "service/container/cube_container.h"
#include "service/container/cube_edits.h"
#include "service/container/cube_opener.h"
#include "service/host/pellandrix_svc.h"
#include "service/impl/pellandrix_services.h"

namespace {

const char* const cPassword = "bench-secret";

struct TBenchFolder {
  std::string Folder;
  std::unique_ptr<TGlobal> Uncached, Cached;
  TRingLogView Log{100, false};
};

std::unique_ptr<TGlobal> Settings(const std::string& AFolder, bool ACaching,
                                  const std::string& AHash) {
  std::ofstream ini(AFolder + "Pellandrix.ini");
  ini << "[Params]\nMode=1\nListenerPort=0\nBindAddress=127.0.0.1\nCachePath=" << AFolder
      << "cache\nUseCaching=" << (ACaching ? 1 : 0) << "\nAdminPasswordHash=" << AHash << "\n";
  ini.close();
  return TGlobal::Load(AFolder);
}

// The program folder: the demo rows, the repository tables the container
// makes, the cube Demo1M with its layout, and its cache file.
const TBenchFolder& Bench() {
  static TBenchFolder* bench = [] {
    auto* b = new TBenchFolder;
    b->Folder = plat::CreateUniqueTempFolder("", "plx-open-bench-");
    const std::string db = b->Folder + "demo.sqlite";
    std::filesystem::copy_file(plx_bench::DemoFile(), db);
    {
      TDatabaseInfo info(cDefaultEncKey);
      try {
        info.LoadFromFile(b->Folder + "Pellandrix.xpn");
      } catch (const plat::Error&) {
      }
      info.DbType = "SQLite";
      info.Database = db;
      info.SaveChanges();
    }
    const std::string hash = HashUserPassword(cPassword);
    b->Uncached = Settings(b->Folder, false, hash);
    b->Cached = Settings(b->Folder, true, hash);
    SetHostLogView(&b->Log);

    TUserInfo admin;
    admin.UserGroup().IsAdmin = true;
    {
      TCubeContainer c(*b->Uncached);
      c.SetUserInfo(&admin);
      TCubeEdits edits(c);
      edits.AddCubeDataSource("Demo", plx_bench::cDemoSql);
      edits.AddCube("Demo1M", "the demo rows", 1);
    }
    const auto edit = [&](auto AStep) {
      TCubeContainer c(*b->Uncached);
      c.SetUserInfo(&admin);
      c.RefreshDbData(admin);
      AStep(c);
    };
    edit([](TCubeContainer& c) {
      TCubeEdits(c).AddDimensionsToCube("Demo1M", {"Region", "Region", 100}, TCubeItemAxis::mpRow);
    });
    edit([](TCubeContainer& c) {
      TCubeEdits(c).AddDimensionsToCube("Demo1M", {"#Year_OrderDate", "Year", 80},
                                        TCubeItemAxis::mpColumn);
    });
    edit([](TCubeContainer& c) {
      TCubeEdits(c).AddMeasuresToCube("Demo1M", {"Amount", "Amount", TCubeMeasureType::mtSum, 80},
                                      TCubeItemAxis::mpColumn);
    });
    // The cache file at the fastest level, as the desktop writes it.
    edit([&](TCubeContainer& c) {
      const TOpenedCube cube = TCubeOpener(c).OpenCube("Demo1M");
      std::filesystem::create_directories(b->Cached->CubeCachePath);
      cube.Cube().SetCubeFileCompressionLevel(clFastest);
      cube.Cube().SaveToFile(GetCubeCacheFilename(b->Cached->CubeCachePath, "Demo1M"));
    });
    return b;
  }();
  return *bench;
}

void OpenDemo(benchmark::State& AState, const TGlobal& ASettings) {
  TUserInfo admin;
  admin.UserGroup().IsAdmin = true;
  std::int64_t rows = 0;
  for (auto _ : AState) {
    TCubeContainer c(ASettings);
    c.SetUserInfo(&admin);
    c.RefreshDbData(admin);
    rows = TCubeOpener(c).OpenCube("Demo1M").Cube().SourceHolder()->RecordsCount();
  }
  AState.counters["rows"] = static_cast<double>(rows);
}

void BM_OpenCubeFromQuery(benchmark::State& AState) {
  OpenDemo(AState, *Bench().Uncached);
}

void BM_OpenCubeFromCacheFile(benchmark::State& AState) {
  OpenDemo(AState, *Bench().Cached);
}

// One request and its whole answer over a new loopback connection.
std::string Post(unsigned short APort, const std::string& ABody, const std::string& AAction) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(APort);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    throw std::runtime_error("no connection to the service");
  }
  const std::string request =
      "POST /soap/IPellandrixServices HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: text/xml; charset=utf-8\r\nSOAPAction: \"" +
      AAction + "\"\r\nConnection: close\r\nContent-Length: " + std::to_string(ABody.size()) +
      "\r\n\r\n" + ABody;
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = send(s, request.data() + sent, request.size() - sent, 0);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string answer;
  char buffer[16384];
  for (ssize_t n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
  close(s);
  return answer;
}

void BM_GetCubeDimensionsOneClient(benchmark::State& AState, bool ACached) {
  const TBenchFolder& b = Bench();
  TPellandrixSvc service(ACached ? *b.Cached : *b.Uncached);
  service.SetLogMemo(nullptr);
  service.StartServer();
  if (!service.Active()) throw std::runtime_error("the service did not start");
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
      "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><m:GetCubeDimensions "
      "xmlns:m=\"urn:PellandrixServicesIntf-IPellandrixServices\"><CubeName>Demo1M</CubeName>"
      "<DimensionPosition>mpRow</DimensionPosition><Username>admin</Username><Password>" +
      std::string(cPassword) + "</Password></m:GetCubeDimensions></soap:Body></soap:Envelope>";
  for (auto _ : AState) {
    const std::string answer = Post(service.Port(), body,
                                    "urn:PellandrixServicesIntf-IPellandrixServices#"
                                    "GetCubeDimensions");
    if (answer.find(">RegionDim<") == std::string::npos)
      throw std::runtime_error("unexpected answer: " + answer.substr(0, 400));
  }
}

}  // namespace

BENCHMARK(BM_OpenCubeFromQuery)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenCubeFromCacheFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_GetCubeDimensionsOneClient, caching_off, false)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);
BENCHMARK_CAPTURE(BM_GetCubeDimensionsOneClient, caching_on, true)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);
