#pragma once
// The SOAP side of the endpoint: an Invokable carries out decoded calls, the
// Dispatcher turns one HTTP request into a call and the call's result or
// error into the answer, and the WebModule routes requests: POST /soap* to the
// dispatcher, any method on /wsdl* to the WSDL, everything else to the
// service page.

#include <string>
#include <vector>

#include "platform/http/server.h"
#include "platform/soap/contract.h"
#include "platform/soap/envelope_reader.h"
#include "platform/soap/envelope_writer.h"
#include "platform/soap/value.h"

namespace plat::soap {

// Runs one decoded call; called on many threads at once. An exception becomes
// a fault whose string is its message.
class Invokable {
 public:
  virtual ~Invokable() = default;
  // `arguments` holds one value per parameter of the operation; the result
  // is ignored for operations without one.
  virtual Value Invoke(const Operation& operation, std::vector<Value>& arguments) = 0;
};

struct DispatcherOptions {
  ReaderLimits Limits;
  WriterOptions Writer;
  // The names this server is known by besides "localhost" and the address a
  // connection reached (the machine's names): the WSDL's endpoint takes the
  // host of the request's Host header only when it is one of them, with the
  // port the connection reached (the one the server listens on, whatever
  // port the header names), and else the address the connection reached.
  std::vector<std::string> ServerNames;
  // Addresses "host[:port]" that clients reach the server by from elsewhere
  // (a proxy's, a public name): a Host header whose host is one's host gets
  // that address as it stands in the endpoint.
  std::vector<std::string> PublicAddresses;
};

class Dispatcher {
 public:
  Dispatcher(const Contract& contract, Invokable& target, DispatcherOptions options = {});

  // 200 with the answer envelope, or 500 with a fault; the content type
  // names the charset. A refusal the client may send again is 503 with
  // Retry-After and the reason as a fault: the request's memory share that
  // cannot take what decoding it needs (the call is not made), or a call
  // that raised EServerBusy (the server's memory is spent) or ECancelled
  // (the server stops), whatever the operation.
  http::Response Dispatch(const http::Request& request) const;

 private:
  const Contract& contract_;
  Invokable& target_;
  const DispatcherOptions options_;
};

class WebModule : public http::Handler {
 public:
  WebModule(const Contract& contract, Invokable& target, DispatcherOptions options = {});

  bool NeedsServingThread(const http::Request& request) const override;
  http::Response Serve(const http::Request& request) override;

  // The path of the WSDL and of the SOAP endpoint.
  std::string WsdlPath() const;
  std::string SoapPath() const;

 private:
  http::Response Wsdl(const http::Request& request) const;

  const Contract& contract_;
  Dispatcher dispatcher_;
  const std::vector<std::string> serverNames_;
  const std::vector<std::string> publicAddresses_;
  std::string page_;
  // The WSDL around its endpoint URL, which depends on the request.
  std::string wsdlHead_;
  std::string wsdlTail_;
};

// The Host header when it is a plain host name or address with an optional
// port, else "" (the caller then uses the address the connection reached).
std::string ValidHost(std::string_view host);

// The host of a valid Host header without its port and brackets.
std::string_view HostNameOf(std::string_view host);

// Whether a valid Host header names this server: its host (without port or
// brackets), letter case ignored, is "localhost", the address the connection
// reached, or one of the names.
bool NamesThisServer(std::string_view host, std::string_view localAddress,
                     const std::vector<std::string>& names);

}  // namespace plat::soap
