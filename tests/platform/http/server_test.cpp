/*
 * Runs a real server on loopback and talks to it through raw sockets, so the checks cover bytes,
 * timing and connection closes as a client sees them. Requests reach a gate handler, whose POST
 * /hold blocks a serving thread until the test opens the gate; that lets a test fill the pool and
 * then look at what the next requests get. The fixture owns one handler and one server: a test
 * calls StartWith first, then uses the port it stored, and TearDown opens the gate before it stops
 * the server. Tests outside the fixture build their own servers, to vary the queue or to run two
 * at once.
 */
#include "platform/http/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/rtl/error.h"
#include "tests/platform/http/raw_client.h"

namespace plat::http {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::RawClient;
using testing::Request;

// Echoes the request; POST /hold waits on a gate (on a serving thread) until
// the test opens it, POST /throw raises, GET runs on the network thread.
class GateHandler : public Handler {
 public:
  bool NeedsServingThread(const http::Request& r) const override { return r.Method == "POST"; }

  // Can run on several threads at once, and only the /hold path touches shared state, under the
  // mutex. An ordinary answer is method, target and body size, so a POST of "body" to /b gives
  // "POST /b 4".
  Response Serve(const http::Request& r) override {
    if (r.Path == "/throw") throw Error("the handler failed <here>");
    if (r.Path == "/hold") {
      std::unique_lock lock(mutex_);
      // Never counted down, so this is the number of requests that have ever reached the gate, not
      // of those still waiting.
      ++held_;
      // The test waiting for a count and the handlers waiting for the gate share one condition
      // variable. Waking just one waiter could pick another handler and leave the test asleep.
      changed_.notify_all();
      changed_.wait(lock, [this] { return open_; });
    }
    Response a;
    a.ContentType = "text/plain";
    a.Body = r.Method + " " + r.Target + " " + std::to_string(r.Body.size());
    return a;
  }

  // False when fewer than `n` requests have reached the gate by the timeout.
  bool WaitHeld(int n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return held_ >= n; });
  }
  int Held() {
    std::lock_guard lock(mutex_);
    return held_;
  }
  // The gate is not closed again: later /hold requests pass straight through.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int held_ = 0;
  bool open_ = false;
};

class ServerTest : public ::testing::Test {
 protected:
  // Port 0 lets the system choose a free port, so the real one is known only after Start. A failed
  // assertion here leaves just this helper, and the test body still runs on.
  void StartWith(ServerOptions options) {
    server_ = std::make_unique<Server>(handler_, options);
    ASSERT_EQ(server_->Start("127.0.0.1", 0), "");
    port_ = server_->Port();
  }
  void TearDown() override {
    // A handler at the gate waits without a timeout, so it has to be let go before the server is
    // stopped.
    handler_.Open();
    if (server_) server_->Stop();
  }

  // Uses a new connection for each call and closes it on return. Without a complete answer in time
  // the Status is 0.
  Answer Call(const std::string& request, std::chrono::milliseconds timeout = 5s) {
    RawClient c(port_);
    c.Send(request);
    return c.Read(timeout);
  }

  // Declared before the server, so it is destroyed after it and outlives its use there.
  GateHandler handler_;
  std::unique_ptr<Server> server_;
  unsigned short port_ = 0;
};

TEST_F(ServerTest, KeepsConnectionsAliveAndAnswersBothThreadKinds) {
  StartWith({});
  RawClient c(port_);
  // Both requests go out in one send, though one is answered on the network thread and the other
  // on a serving thread. The answers must still come back in the order of the requests.
  c.Send(Request("GET", "/a?x=1") + Request("POST", "/b", "body"));
  const Answer a = c.Read();
  EXPECT_EQ(a.Status, 200);
  EXPECT_EQ(a.Body, "GET /a?x=1 0");
  const Answer b = c.Read();
  EXPECT_EQ(b.Status, 200);
  EXPECT_EQ(b.Body, "POST /b 4");
  // This check throws away whatever has arrived unread, so it belongs after both answers were
  // taken.
  EXPECT_FALSE(c.ClosedNow());

  // A failing handler is a 500 with its message; the connection goes on.
  c.Send(Request("POST", "/throw"));
  const Answer f = c.Read();
  EXPECT_EQ(f.Status, 500);
  EXPECT_EQ(f.Body, "the handler failed <here>");
  c.Send(Request("GET", "/again"));
  EXPECT_EQ(c.Read().Status, 200);
}

TEST_F(ServerTest, RefusesOversizedAndMalformedRequestsAndGoesOn) {
  ServerOptions o;
  o.MaxRequestBytes = 1000;
  StartWith(o);
  struct Case {
    std::string request;
    int status;
  };
  // The chunked case announces no total length: its chunk size 7d0 is hexadecimal for 2000, twice
  // the limit of 1000.
  const Case cases[] = {
      // Announced past the limit: answered before any body is sent.
      {"POST /x HTTP/1.1\r\nHost: h\r\nContent-Length: 104857600\r\n\r\n", 413},
      {"POST /x HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n7d0\r\n" +
           std::string(2000, 'a') + "\r\n0\r\n\r\n",
       413},
      {"GET /x HTTP/1.1\r\nHost: h\r\nX: " + std::string(70000, 'v') + "\r\n\r\n", 431},
      {"NOT HTTP AT ALL\r\n\r\n", 400},
      {"GET /x HTTP/1.1\r\nContent-Length: -5\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    RawClient client(port_);
    client.Send(c.request);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Read(1s).Status, c.status) << c.request.substr(0, 60);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    // A refusal also ends the connection, while a new connection must be served as usual.
    EXPECT_TRUE(client.ClosedWithin(2s));
    EXPECT_EQ(Call(Request("GET", "/next")).Status, 200);
  }
  // Exactly at the limit is taken.
  EXPECT_EQ(Call(Request("POST", "/x", std::string(1000, 'b'))).Body, "POST /x 1000");
}

// Every serving thread busy and the queue full: the next requests are
// answered 503 at once, and the held ones are answered once they finish.
TEST(Server, BeyondThePoolAndQueueTheAnswerIsBusyAtOnce) {
  for (const int queue : {0, 8}) {
    SCOPED_TRACE(queue);
    GateHandler handler;
    ServerOptions o;
    o.QueueLimit = queue;
    Server server(handler, o);
    ASSERT_EQ(server.Start("127.0.0.1", 0), "");
    // With 32 requests held by the serving threads, 64 clients leave 32 to refuse with no queue
    // and 24 with a queue of 8.
    constexpr int kClients = 64;
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int k = 0; k < kClients; ++k) {
      clients.push_back(std::make_unique<RawClient>(server.Port()));
      ASSERT_TRUE(clients.back()->Connected());
      clients.back()->Send(Request("POST", "/hold"));
    }
    ASSERT_TRUE(handler.WaitHeld(32, 5s));
    // Those beyond the threads and the queue are told at once.
    std::vector<int> status(kClients, 0);
    int busy = 0;
    const auto until = std::chrono::steady_clock::now() + 1s;
    // Polls the clients in turn for 1 ms each, as it isn't known which ones are refused. Status 0
    // means no answer yet, so that client is asked again in the next round.
    while (busy < kClients - 32 - queue && std::chrono::steady_clock::now() < until) {
      for (int k = 0; k < kClients; ++k) {
        if (status[k] != 0) continue;
        status[k] = clients[k]->Read(1ms).Status;
        if (status[k] == 503) ++busy;
      }
    }
    EXPECT_EQ(busy, kClients - 32 - queue);
    // Still 32: queued requests have not reached the handler.
    EXPECT_EQ(handler.Held(), 32);
    handler.Open();
    int served = 0;
    for (int k = 0; k < kClients; ++k) {
      if (status[k] == 503) continue;
      EXPECT_EQ(status[k], 0);
      if (clients[k]->Read(5s).Status == 200) ++served;
    }
    EXPECT_EQ(served, 32 + queue);
  }
}

// Clients that trickle a byte at a time hold a socket, not a serving thread,
// and are cut at the read deadline.
TEST_F(ServerTest, SlowClientsHoldNoThreadAndAreCutAtTheReadDeadline) {
  ServerOptions o;
  o.ReadTimeout = 1500ms;
  o.ServingThreads = 4;
  StartWith(o);
  // The request is 74 bytes and the last one is never sent. At a byte per 100 ms the sending could
  // go on for over 7 s, far past the deadline of 1.5 s.
  const std::string request = Request("POST", "/slow", "never finished");
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int k = 0; k < 64; ++k) slow.push_back(std::make_unique<RawClient>(port_));

  const auto start = std::chrono::steady_clock::now();
  std::atomic<bool> done{false};
  // Zero marks a connection that is still open. Only the trickling thread writes here, and the
  // test reads after the join.
  std::vector<std::chrono::steady_clock::duration> cutAfter(slow.size());
  std::thread trickle([&] {
    for (std::size_t i = 0; !done && i < request.size() - 1; ++i) {
      std::size_t open = 0;
      for (std::size_t k = 0; k < slow.size(); ++k) {
        if (cutAfter[k] == std::chrono::steady_clock::duration{} && slow[k]->ClosedNow()) {
          cutAfter[k] = std::chrono::steady_clock::now() - start;
        }
        if (cutAfter[k] == std::chrono::steady_clock::duration{}) {
          slow[k]->Send(request.substr(i, 1));
          ++open;
        }
      }
      if (open == 0) break;
      std::this_thread::sleep_for(100ms);
    }
  });

  std::this_thread::sleep_for(300ms);
  const auto t0 = std::chrono::steady_clock::now();
  const Answer normal = Call(Request("POST", "/normal", "x"), 2s);
  EXPECT_EQ(normal.Status, 200);
  // Had the slow clients held the four serving threads, it would wait for
  // their deadline (1.5 s).
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);

  trickle.join();
  done = true;
  for (std::size_t k = 0; k < slow.size(); ++k) {
    // The clients connected before `start` was taken, so a cut may come a little under 1.5 s after
    // it. The upper bound shows that arriving bytes do not extend the deadline.
    EXPECT_GT(cutAfter[k], 1400ms) << k;
    EXPECT_LT(cutAfter[k], 3s) << k;
  }
}

TEST_F(ServerTest, IdleKeptAliveConnectionsCloseAfterTheKeepAliveTime) {
  ServerOptions o;
  o.KeepAliveTimeout = 300ms;
  StartWith(o);
  RawClient c(port_);
  c.Send(Request("GET", "/"));
  EXPECT_EQ(c.Read().Status, 200);
  EXPECT_FALSE(c.ClosedWithin(100ms));
  EXPECT_TRUE(c.ClosedWithin(1s));
}

TEST(Server, StartStopAndABusyPort) {
  GateHandler handler;
  Server first(handler);
  EXPECT_FALSE(first.Active());
  ASSERT_EQ(first.Start("127.0.0.1", 0), "");
  const unsigned short port = first.Port();
  EXPECT_TRUE(first.Active());
  EXPECT_EQ(first.Start("127.0.0.1", 0), "");  // already listening: nothing changes
  EXPECT_EQ(first.Port(), port);

  Server second(handler);
  const std::string error = second.Start("127.0.0.1", port);
  EXPECT_NE(error.find("in use"), std::string::npos) << error;
  EXPECT_NE(error.find(std::to_string(port)), std::string::npos) << error;
  EXPECT_FALSE(second.Active());
  EXPECT_NE(second.Start("no such host.invalid", 0), "");

  // Stopping drops connections in every state: idle, half a request, answered.
  RawClient idle(port), half(port), answered(port);
  // Announces 10 body bytes and sends 5, so the server is still waiting for the rest when it
  // stops.
  half.Send("POST /x HTTP/1.1\r\nContent-Length: 10\r\n\r\n12345");
  answered.Send(Request("GET", "/"));
  EXPECT_EQ(answered.Read().Status, 200);
  first.Stop();
  EXPECT_TRUE(idle.ClosedWithin(1s));
  EXPECT_TRUE(half.ClosedWithin(1s));
  EXPECT_TRUE(answered.ClosedWithin(1s));
  EXPECT_FALSE(first.Active());
  EXPECT_EQ(first.Port(), 0);
  // The port must be free again right after Stop, and the two failed starts must have left this
  // server able to start.
  ASSERT_EQ(second.Start("127.0.0.1", port), "");
  RawClient c(port);
  c.Send(Request("GET", "/"));
  EXPECT_EQ(c.Read().Status, 200);
}

}  // namespace
}  // namespace plat::http
