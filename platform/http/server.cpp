// Asio's coroutine support uses std::exchange without including <utility>
// itself (Boost 1.74 with g++ 12).
#include "platform/http/server.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/http/serving_pool.h"
#include "platform/rtl/text.h"

namespace plat::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::redirect_error;
using asio::use_awaitable;

namespace {

Response PlainAnswer(int status, std::string text) {
  Response r;
  r.Status = status;
  r.ContentType = "text/plain; charset=utf-8";
  r.Body = std::move(text);
  return r;
}

Response BusyAnswer() {
  Response r = PlainAnswer(503, "The server is busy; try again later.");
  r.Headers.emplace_back("Retry-After", "1");
  return r;
}

Response ServeGuarded(Handler& handler, const Request& request) {
  try {
    return handler.Serve(request);
  } catch (const std::exception& e) {
    return PlainAnswer(500, e.what());
  } catch (...) {
    return PlainAnswer(500, "Internal error");
  }
}

bhttp::response<bhttp::string_body> ToWire(Response&& r, unsigned version, bool keepAlive,
                                           bool head) {
  bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(r.Status), version};
  if (!r.ContentType.empty()) res.set(bhttp::field::content_type, r.ContentType);
  for (auto& [name, value] : r.Headers) res.insert(name, value);
  res.keep_alive(keepAlive);
  if (head) {
    res.content_length(r.Body.size());
  } else {
    res.body() = std::move(r.Body);
    res.prepare_payload();
  }
  return res;
}

}  // namespace

// One connection as a stop sees it. Changed and read on the connection's
// strand only, except `busy`, which the stopping thread counts under the
// server's lock.
struct Connection {
  beast::tcp_stream* Stream = nullptr;
  asio::any_io_executor Executor;
  // A request of it is being served or its answer sent.
  bool Busy = false;
  bool Ended = false;
};

class Server::Impl {
 public:
  Impl(Handler& handler, const ServerOptions& options)
      : handler_(handler),
        options_(options),
        acceptStrand_(asio::make_strand(ioc_)),
        acceptor_(acceptStrand_),
        pool_(options.ServingThreads, options.QueueLimit) {}

  std::string Listen(const std::string& bindAddress, unsigned short port);
  void Run();
  void Shutdown();
  unsigned short Port() const { return port_; }

 private:
  awaitable<void> Accept();
  awaitable<void> Session(tcp::socket socket);
  awaitable<void> SendError(beast::tcp_stream& stream, int status, unsigned version);

  template <typename Token>
  auto AsyncServe(std::shared_ptr<Request> request, Token&& token);

  // The connection's Busy, counted for the stop.
  void SetBusy(Connection& connection, bool busy);
  // Closes the connection unless it is busy; on its strand.
  static void CloseIdle(const std::shared_ptr<Connection>& connection);

  Handler& handler_;
  const ServerOptions options_;
  // Set by Shutdown: no new request is taken.
  std::atomic<bool> stopping_{false};
  // Before the context, so that connections whose frames the context
  // destroys can still leave them.
  std::mutex connectionsMutex_;
  std::condition_variable connectionsChanged_;
  std::unordered_set<std::shared_ptr<Connection>> connections_;
  std::size_t busy_ = 0;
  // Declared before what runs on it so that it goes last: the connections
  // and the pool's answers refer to it.
  asio::io_context ioc_;
  asio::strand<asio::io_context::executor_type> acceptStrand_;
  tcp::acceptor acceptor_;
  ServingPool pool_;
  std::vector<std::thread> threads_;
  unsigned short port_ = 0;
};

void Server::Impl::SetBusy(Connection& connection, bool busy) {
  if (connection.Busy == busy) return;
  connection.Busy = busy;
  {
    std::lock_guard lock(connectionsMutex_);
    busy_ += busy ? 1 : -1;
  }
  connectionsChanged_.notify_all();
}

void Server::Impl::CloseIdle(const std::shared_ptr<Connection>& connection) {
  if (connection->Ended || connection->Busy) return;
  beast::error_code ec;
  connection->Stream->socket().shutdown(tcp::socket::shutdown_both, ec);
  connection->Stream->socket().close(ec);
}

std::string Server::Impl::Listen(const std::string& bindAddress, unsigned short port) {
  beast::error_code ec;
  std::vector<tcp::endpoint> endpoints;
  if (bindAddress.empty()) {
    endpoints.emplace_back(tcp::v6(), port);  // with IPv4 mapped in, when the host has IPv6
    endpoints.emplace_back(tcp::v4(), port);
  } else {
    const auto address = asio::ip::make_address(bindAddress, ec);
    if (!ec) {
      endpoints.emplace_back(address, port);
    } else {
      tcp::resolver resolver(ioc_);
      const auto results =
          resolver.resolve(bindAddress, std::to_string(port),
                           tcp::resolver::passive | tcp::resolver::numeric_service, ec);
      if (ec) return "Cannot listen on " + Excerpt(bindAddress) + ": " + ec.message();
      for (const auto& r : results) endpoints.push_back(r.endpoint());
    }
  }
  std::string error;
  for (const auto& ep : endpoints) {
    acceptor_.close(ec);
    acceptor_.open(ep.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec && bindAddress.empty() && ep.protocol() == tcp::v6()) {
      acceptor_.set_option(asio::ip::v6_only(false), ec);
    }
    if (!ec) acceptor_.bind(ep, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) {
      port_ = acceptor_.local_endpoint(ec).port();
      if (!ec) return "";
    }
    if (error.empty()) {
      error = "Cannot listen on " +
              (bindAddress.empty() ? std::string("*") : UrlHost(bindAddress)) + ":" +
              std::to_string(port) + ": " + ec.message();
    }
  }
  acceptor_.close(ec);
  return error;
}

void Server::Impl::Run() {
  asio::co_spawn(acceptStrand_, Accept(), asio::detached);
  int n = options_.NetworkThreads;
  if (n <= 0) n = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  for (int i = 0; i < n; ++i) threads_.emplace_back([this] { ioc_.run(); });
}

void Server::Impl::Shutdown() {
  stopping_ = true;
  asio::post(acceptStrand_, [this] {
    beast::error_code ec;
    acceptor_.close(ec);
  });
  {
    std::vector<std::shared_ptr<Connection>> open;
    {
      std::lock_guard lock(connectionsMutex_);
      open.assign(connections_.begin(), connections_.end());
    }
    for (const auto& c : open) asio::post(c->Executor, [c] { CloseIdle(c); });
    // The answers in progress are made and sent; a connection ends after
    // its answer, since the server is stopping.
    std::unique_lock lock(connectionsMutex_);
    connectionsChanged_.wait_for(lock, options_.StopTimeout, [this] { return busy_ == 0; });
  }
  // Stopping the context drops every connection left; its frames go with it.
  ioc_.stop();
  for (auto& t : threads_) t.join();
  threads_.clear();
  beast::error_code ec;
  acceptor_.close(ec);
  // Running calls finish; their answers land in the stopped context.
  pool_.Stop();
}

awaitable<void> Server::Impl::Accept() {
  asio::steady_timer pause(ioc_);
  for (;;) {
    beast::error_code ec;
    tcp::socket socket =
        co_await acceptor_.async_accept(asio::make_strand(ioc_), redirect_error(use_awaitable, ec));
    if (ec) {
      if (ec == asio::error::operation_aborted || !acceptor_.is_open() || stopping_) co_return;
      // Out of descriptors or similar: wait a little instead of spinning.
      pause.expires_after(std::chrono::milliseconds(20));
      co_await pause.async_wait(redirect_error(use_awaitable, ec));
      continue;
    }
    // Answers go out whole at once; waiting to coalesce them only adds delay.
    socket.set_option(tcp::no_delay(true), ec);
    auto executor = socket.get_executor();
    asio::co_spawn(executor, Session(std::move(socket)), asio::detached);
  }
}

template <typename Token>
auto Server::Impl::AsyncServe(std::shared_ptr<Request> request, Token&& token) {
  return asio::async_initiate<Token, void(Response)>(
      [this, request](auto handler) {
        using H = decltype(handler);
        auto shared = std::make_shared<H>(std::move(handler));
        auto executor = asio::get_associated_executor(*shared, ioc_.get_executor());
        const bool queued = pool_.TrySubmit([this, shared, request, executor] {
          Response r = ServeGuarded(handler_, *request);
          asio::post(executor, [shared, r = std::move(r)]() mutable { (*shared)(std::move(r)); });
        });
        if (!queued) {
          asio::post(executor, [shared]() mutable { (*shared)(BusyAnswer()); });
        }
      },
      token);
}

awaitable<void> Server::Impl::SendError(beast::tcp_stream& stream, int status, unsigned version) {
  Response r =
      status == 503 ? BusyAnswer() : PlainAnswer(status, std::string(ReasonPhrase(status)));
  auto res = ToWire(std::move(r), version, false, false);
  beast::error_code ec;
  stream.expires_after(options_.WriteTimeout);
  co_await bhttp::async_write(stream, res, redirect_error(use_awaitable, ec));
  if (ec) co_return;
  // Reads what the client still sends for a moment, so that closing does not
  // reset the connection before the client has read the answer.
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  stream.expires_after(std::chrono::seconds(1));
  char sink[4096];
  std::size_t drained = 0;
  while (!ec && drained < 1024 * 1024) {
    drained +=
        co_await stream.async_read_some(asio::buffer(sink), redirect_error(use_awaitable, ec));
  }
}

awaitable<void> Server::Impl::Session(tcp::socket socket) {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  beast::error_code ec;
  const auto connection = std::make_shared<Connection>();
  connection->Stream = &stream;
  connection->Executor = stream.get_executor();
  {
    std::lock_guard lock(connectionsMutex_);
    connections_.insert(connection);
  }
  // Leaves the stop's count on every way out, also when the frame is
  // destroyed by a stopped context.
  struct Unregister {
    Impl& impl;
    std::shared_ptr<Connection> connection;
    ~Unregister() {
      impl.SetBusy(*connection, false);
      connection->Ended = true;
      std::lock_guard lock(impl.connectionsMutex_);
      impl.connections_.erase(connection);
    }
  } unregister{*this, connection};
  if (stopping_) co_return;
  const tcp::endpoint local = stream.socket().local_endpoint(ec);
  std::string localAddress;
  if (!ec) {
    const auto a = local.address();
    localAddress = (a.is_v6() && a.to_v6().is_v4_mapped())
                       ? asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).to_string()
                       : a.to_string();
  }
  for (bool first = true;; first = false) {
    if (!first && buffer.size() == 0) {
      // Idle between requests of a kept-alive connection.
      stream.expires_after(options_.KeepAliveTimeout);
      const std::size_t n =
          co_await stream.async_read_some(buffer.prepare(4096), redirect_error(use_awaitable, ec));
      if (ec) break;
      buffer.commit(n);
    }
    if (stopping_) break;
    stream.expires_after(options_.ReadTimeout);
    bhttp::request_parser<bhttp::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(options_.MaxHeaderBytes));
    parser.body_limit(options_.MaxRequestBytes);
    co_await bhttp::async_read_header(stream, buffer, parser, redirect_error(use_awaitable, ec));
    // The body's share of the memory before it is read: a body that cannot
    // have it is answered at once, not read. A request whose header says it
    // has none (a GET of the WSDL) takes nothing for it.
    std::shared_ptr<MemoryShare> share;
    if (!ec && options_.Memory != nullptr) {
      share = std::make_shared<MemoryShare>(*options_.Memory);
      const auto length = parser.content_length();
      const std::uint64_t body =
          parser.is_done() ? 0
                           : std::min<std::uint64_t>(length ? *length : options_.MaxRequestBytes,
                                                     options_.MaxRequestBytes);
      if (!share->TryTake(body)) {
        co_await SendError(stream, 503, parser.get().version());
        break;
      }
    }
    if (!ec && parser.get()[bhttp::field::expect] == "100-continue" && !parser.is_done()) {
      bhttp::response<bhttp::empty_body> cont{bhttp::status::continue_, parser.get().version()};
      co_await bhttp::async_write(stream, cont, redirect_error(use_awaitable, ec));
    }
    if (!ec && !parser.is_done()) {
      co_await bhttp::async_read(stream, buffer, parser, redirect_error(use_awaitable, ec));
    }
    if (ec) {
      const unsigned version = parser.is_header_done() ? parser.get().version() : 11;
      if (ec == bhttp::error::body_limit) {
        co_await SendError(stream, 413, version);
      } else if (ec == bhttp::error::header_limit) {
        co_await SendError(stream, 431, version);
      } else if (ec.category() == bhttp::make_error_code(bhttp::error::end_of_stream).category() &&
                 ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message) {
        co_await SendError(stream, 400, version);  // not HTTP
      }
      break;  // closed, reset or out of time: nobody to answer
    }

    if (stopping_) {
      // Read whole after the stop began: not taken.
      co_await SendError(stream, 503, parser.get().version());
      break;
    }
    SetBusy(*connection, true);
    auto message = parser.release();
    auto request = std::make_shared<Request>();
    request->Memory = std::move(share);
    request->Method = std::string(message.method_string());
    request->Target = std::string(message.target());
    request->Path = request->Target.substr(0, request->Target.find('?'));
    for (const auto& field : message) {
      request->Headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    request->Body = std::move(message.body());
    request->LocalAddress = localAddress;
    request->LocalPort = local.port();

    // Not a conditional expression: g++ 12 frees its temporary early when
    // one branch suspends.
    Response answer;
    if (handler_.NeedsServingThread(*request)) {
      answer = co_await AsyncServe(request, use_awaitable);
    } else {
      answer = ServeGuarded(handler_, *request);
    }
    // A stopping server sends this answer and then closes the connection.
    const bool keepAlive = message.keep_alive() && !stopping_;
    auto res = ToWire(std::move(answer), message.version(), keepAlive,
                      message.method() == bhttp::verb::head);
    stream.expires_after(options_.WriteTimeout);
    co_await bhttp::async_write(stream, res, redirect_error(use_awaitable, ec));
    SetBusy(*connection, false);
    if (ec || !keepAlive) break;
  }
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  stream.close();
}

Server::Server(Handler& handler, ServerOptions options)
    : handler_(handler), options_(std::move(options)) {}

Server::~Server() {
  Stop();
}

std::string Server::Start(const std::string& bindAddress, unsigned short port) {
  std::lock_guard lock(mutex_);
  if (impl_) return "";
  // Every answer allocates and frees its body on some thread's arena; with
  // the default threshold each free gives the pages back to the system and
  // the next answer faults them in again (a third of the time of a 20 KB
  // answer). Each arena keeps up to 4 MiB of freed memory at its top
  // instead. The threshold holds for every arena of the process, one per
  // thread that allocates (serving threads, the workers of cube loads and
  // calculations), and malloc_trim never shortens the top of an arena other
  // than the main one: what a large call freed there stays resident up to
  // this size, so it is kept small.
  static std::once_flag tuned;
  std::call_once(tuned, [] { mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024); });
  auto impl = std::make_unique<Impl>(handler_, options_);
  std::string error = impl->Listen(bindAddress, port);
  if (!error.empty()) return error;
  impl->Run();
  impl_ = std::move(impl);
  return "";
}

void Server::Stop() {
  std::lock_guard lock(mutex_);
  if (!impl_) return;
  impl_->Shutdown();
  impl_.reset();
}

bool Server::Active() const {
  std::lock_guard lock(mutex_);
  return impl_ != nullptr;
}

unsigned short Server::Port() const {
  std::lock_guard lock(mutex_);
  return impl_ ? impl_->Port() : 0;
}

}  // namespace plat::http
