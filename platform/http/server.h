#pragma once
// The HTTP/1.1 server of the cube service. Network threads read and write
// every connection asynchronously, each read and write under a deadline, so a
// slow or idle client holds a socket and never a thread. A request that its
// handler wants on a serving thread runs there from start to end once its
// whole body is read; when every serving thread is busy and the queue is full
// it is answered 503 at once.

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "platform/http/message.h"

namespace plat::http {

// Answers requests; called on many threads at once.
class Handler {
 public:
  virtual ~Handler() = default;
  // True for requests whose work belongs on a serving thread; the others are
  // answered on the network thread and must be quick.
  virtual bool NeedsServingThread(const Request& request) const = 0;
  // An exception becomes a 500 answer with its text.
  virtual Response Serve(const Request& request) = 0;
};

struct ServerOptions {
  std::size_t MaxRequestBytes = 8 * 1024 * 1024;     // body; beyond it 413
  std::size_t MaxHeaderBytes = 64 * 1024;            // request line and headers; beyond it 431
  std::chrono::milliseconds ReadTimeout{5000};       // a whole request, from its first byte
  std::chrono::milliseconds WriteTimeout{30000};     // a whole answer
  std::chrono::milliseconds KeepAliveTimeout{5000};  // idle between requests
  int ServingThreads = 32;
  int QueueLimit = 32;  // requests waiting for a serving thread
  // Reading and writing is little work per request next to the call itself;
  // one thread measured best on loopback, with fewer wake-ups per call.
  int NetworkThreads = 1;  // 0: one per core, at most 4
  // The memory all requests may hold at once (none: no bound). A request
  // takes its body's length (the body limit when it names none) before the
  // body is read, and is answered 503 at once when it cannot; the handler
  // takes more into Request::Memory as it goes. All of it is given back
  // when the answer is sent or the connection ends.
  MemoryBudget* Memory = nullptr;
  // How long Stop lets answers being made or sent finish before it closes
  // their connections.
  std::chrono::milliseconds StopTimeout{8000};
};

class Server {
 public:
  explicit Server(Handler& handler, ServerOptions options = {});
  ~Server();  // Stop
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Listens on the address ("" for every local address) and port (0 for any
  // free one). Returns "" when listening (also when already active), else
  // the text of the error; the server then stays inactive. The first start
  // raises the process's allocator trim threshold to 64 MiB, so that freed
  // answer buffers are reused rather than returned to the system each time.
  std::string Start(const std::string& bindAddress, unsigned short port);
  // Stops taking requests: closes the listener, idle connections and those
  // whose request is still being read (a request read whole meanwhile is
  // answered 503); lets the calls in progress finish and their answers be
  // sent, for up to StopTimeout, then closes every connection. Nothing when
  // inactive.
  void Stop();
  bool Active() const;
  // The port listened on while active, 0 otherwise.
  unsigned short Port() const;

  const ServerOptions& Options() const { return options_; }

 private:
  class Impl;
  Handler& handler_;
  const ServerOptions options_;
  mutable std::mutex mutex_;  // Start and Stop against each other
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat::http
