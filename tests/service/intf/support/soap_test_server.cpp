// Serves IPellandrixServices through the real endpoint with the recording
// implementation behind it, on 127.0.0.1, for the tests of outside SOAP
// clients. Prints "port N" once listening, then takes commands on standard
// input, one a line, each answered "ok" (or the recorded calls and "end"):
//   strings HEX...         every string-array result (hex of UTF-8; "-" for "")
//   bytes SIZE SEED        every byte-array result: byte i = (i * 31 + SEED + i / 251) mod 256
//   bool 0|1               every Boolean result
//   sources ID HEX HEX...  the data sources result, three tokens per record
//   fault [HEX]            every call raises this message (none: stop raising)
//   calls                  prints the recorded calls as JSON lines, then "end"
//   clear                  forgets the recorded calls
//   reset                  forgets the recorded calls and sets every result back
//                          to its start (no strings, bytes or sources, false, no fault)
//   record 0|1             stops or resumes recording (benchmarks run without)
// Ends, stopping the server, at the end of input.
// Options: --port N, --read-timeout-ms N, --keep-alive-timeout-ms N, --threads N,
// --queue N, --network-threads N.

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/http/server.h"
#include "platform/soap/dispatcher.h"
#include "service/intf/services_invoker.h"
#include "tests/service/intf/support/recording_services.h"

namespace {

std::string Unhex(const std::string& hex) {
  if (hex == "-") return "";
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  plat::http::ServerOptions options;
  unsigned short port = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const int value = std::stoi(argv[i + 1]);
    if (key == "--port") port = static_cast<unsigned short>(value);
    if (key == "--read-timeout-ms") options.ReadTimeout = std::chrono::milliseconds(value);
    if (key == "--keep-alive-timeout-ms")
      options.KeepAliveTimeout = std::chrono::milliseconds(value);
    if (key == "--threads") options.ServingThreads = value;
    if (key == "--queue") options.QueueLimit = value;
    if (key == "--network-threads") options.NetworkThreads = value;
  }

  TRecorder recorder;
  TPellandrixInvoker invoker(
      [&recorder] { return std::make_unique<TRecordingServices>(recorder); });
  plat::soap::WebModule module(PellandrixServicesContract(), invoker);
  plat::http::Server server(module, options);
  const std::string error = server.Start("127.0.0.1", port);
  if (!error.empty()) {
    std::cerr << error << "\n";
    return 1;
  }
  std::cout << "port " << server.Port() << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    TRecorder::Results r = recorder.CurrentResults();
    std::string token;
    if (command == "strings") {
      r.Strings.clear();
      while (in >> token) r.Strings.push_back(Unhex(token));
    } else if (command == "bytes") {
      std::size_t size = 0;
      unsigned seed = 0;
      in >> size >> seed;
      r.Bytes.resize(size);
      for (std::size_t k = 0; k < size; ++k)
        r.Bytes[k] = static_cast<std::uint8_t>(k * 31 + seed + k / 251);
    } else if (command == "bool") {
      int b = 0;
      in >> b;
      r.Boolean = b != 0;
    } else if (command == "sources") {
      r.Sources.clear();
      std::string id, name, sql;
      while (in >> id >> name >> sql) {
        r.Sources.push_back({static_cast<std::int32_t>(std::stoll(id)), Unhex(name), Unhex(sql)});
      }
    } else if (command == "fault") {
      r.FaultMessage = (in >> token) ? Unhex(token) : "";
    } else if (command == "calls") {
      for (const auto& c : recorder.Calls()) std::cout << c << "\n";
      std::cout << "end" << std::endl;
      continue;
    } else if (command == "clear") {
      recorder.Clear();
    } else if (command == "reset") {
      recorder.Clear();
      r = TRecorder::Results{};
    } else if (command == "record") {
      int on = 1;
      in >> on;
      recorder.SetRecording(on != 0);
    }
    recorder.SetResults(std::move(r));
    std::cout << "ok" << std::endl;
  }
  server.Stop();
  return 0;
}
