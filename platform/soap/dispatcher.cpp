#include "platform/soap/dispatcher.h"

#include "platform/rtl/ascii.h"
#include "platform/rtl/call_limits.h"
#include "platform/rtl/memory_budget.h"
#include "platform/soap/fault.h"
#include "platform/soap/wsdl.h"
#include "platform/soap/xml_text.h"

namespace plat::soap {
namespace {

constexpr char kXmlContentType[] = "text/xml; charset=utf-8";

http::Response FaultAnswer(FaultCode code, const std::string& message) {
  http::Response r;
  r.Status = 500;
  r.ContentType = kXmlContentType;
  r.Body = WriteFault(code, message);
  return r;
}

// A call the server would not take on or finish now: its memory budget is
// spent, or it stops. Neither is an answer of the operation, and the client
// may send the call again: 503 with Retry-After, and the reason as a fault.
http::Response RefusalAnswer(const std::string& message) {
  http::Response r = FaultAnswer(FaultCode::Server, message);
  r.Status = 503;
  r.Headers.emplace_back("Retry-After", "1");
  return r;
}

// Marks the place of the endpoint URL in the cached WSDL.
constexpr char kEndpointMark[] = "@@endpoint@@";

}  // namespace

Dispatcher::Dispatcher(const Contract& contract, Invokable& target, DispatcherOptions options)
    : contract_(contract), target_(target), options_(std::move(options)) {}

http::Response Dispatcher::Dispatch(const http::Request& request) const {
  // What the request and its call make is taken from its memory share.
  const MemoryShareScope share(request.Memory.get());
  try {
    Call call = ReadRequest(contract_, request.Body, request.Header("SOAPAction"), options_.Limits);
    Value result = target_.Invoke(*call.Op, call.Arguments);
    http::Response r;
    r.ContentType = kXmlContentType;
    r.Body = WriteResponse(contract_, *call.Op, result, options_.Writer);
    return r;
  } catch (const EServerBusy& e) {
    return RefusalAnswer(e.what());
  } catch (const ECancelled& e) {
    return RefusalAnswer(e.what());
  } catch (const Fault& f) {
    return FaultAnswer(f.Code(), f.Message());
  } catch (const std::exception& e) {
    return FaultAnswer(FaultCode::Server, e.what());
  } catch (...) {
    return FaultAnswer(FaultCode::Server, "Internal error");
  }
}

WebModule::WebModule(const Contract& contract, Invokable& target, DispatcherOptions options)
    : contract_(contract),
      dispatcher_(contract, target, options),
      serverNames_(std::move(options.ServerNames)),
      publicAddresses_(std::move(options.PublicAddresses)) {
  page_ = WriteServicePage(contract_, WsdlPath());
  const std::string wsdl = WriteWsdl(contract_, kEndpointMark);
  const std::size_t mark = wsdl.find(kEndpointMark);
  wsdlHead_ = wsdl.substr(0, mark);
  wsdlTail_ = wsdl.substr(mark + sizeof kEndpointMark - 1);
}

std::string WebModule::WsdlPath() const {
  return "/wsdl/" + contract_.InterfaceName();
}
std::string WebModule::SoapPath() const {
  return "/soap/" + contract_.InterfaceName();
}

bool WebModule::NeedsServingThread(const http::Request& request) const {
  return request.Method == "POST" && request.Path.starts_with("/soap");
}

http::Response WebModule::Serve(const http::Request& request) {
  if (NeedsServingThread(request)) return dispatcher_.Dispatch(request);
  if (request.Path.starts_with("/wsdl")) return Wsdl(request);
  http::Response r;
  r.ContentType = "text/html; charset=utf-8";
  r.Body = page_;
  return r;
}

http::Response WebModule::Wsdl(const http::Request& request) const {
  // A Host header that names another server, or another port of this one,
  // would send the clients that read this description elsewhere: a name of
  // this server goes with the port the connection reached, a public address
  // as it is configured.
  const std::string given = ValidHost(request.Header("Host"));
  const std::string port = ":" + std::to_string(request.LocalPort);
  std::string host;
  if (!given.empty()) {
    const std::string_view name = HostNameOf(given);
    for (const std::string& address : publicAddresses_) {
      if (SameTextAscii(name, HostNameOf(address))) {
        host = address;
        break;
      }
    }
    if (host.empty() && NamesThisServer(given, request.LocalAddress, serverNames_))
      host = (given.front() == '[' ? "[" + std::string(name) + "]" : std::string(name)) + port;
  }
  if (host.empty()) {
    const bool v6 = request.LocalAddress.find(':') != std::string::npos;
    host = (v6 ? "[" + request.LocalAddress + "]" : request.LocalAddress) + port;
  }
  http::Response r;
  r.ContentType = kXmlContentType;
  r.Body = wsdlHead_;
  AppendEscapedAttribute(r.Body, "http://" + host + SoapPath());
  r.Body += wsdlTail_;
  return r;
}

std::string ValidHost(std::string_view host) {
  if (host.empty() || host.size() > 255) return "";
  std::size_t i = 0;
  if (host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos || close < 3) return "";
    for (std::size_t k = 1; k < close; ++k) {
      const char c = host[k];
      if (!(IsDigitAscii(c) || (LowerAscii(c) >= 'a' && LowerAscii(c) <= 'f') || c == ':' ||
            c == '.')) {
        return "";
      }
    }
    i = close + 1;
  } else {
    for (; i < host.size() && host[i] != ':'; ++i) {
      const char c = host[i];
      if (!(IsDigitAscii(c) || (LowerAscii(c) >= 'a' && LowerAscii(c) <= 'z') || c == '-' ||
            c == '.')) {
        return "";
      }
    }
    if (i == 0) return "";
  }
  if (i < host.size()) {
    if (host[i] != ':' || host.size() - i - 1 < 1 || host.size() - i - 1 > 5) return "";
    for (std::size_t k = i + 1; k < host.size(); ++k) {
      if (!IsDigitAscii(host[k])) return "";
    }
  }
  return std::string(host);
}

std::string_view HostNameOf(std::string_view host) {
  // "[v6]:port", "name:port", "name".
  if (host.starts_with('[')) return host.substr(1, host.find(']') - 1);
  return host.substr(0, host.find(':'));
}

bool NamesThisServer(std::string_view host, std::string_view localAddress,
                     const std::vector<std::string>& names) {
  const std::string_view name = HostNameOf(host);
  if (SameTextAscii(name, "localhost") || SameTextAscii(name, localAddress)) return true;
  for (const std::string& n : names) {
    if (SameTextAscii(name, n)) return true;
  }
  return false;
}

}  // namespace plat::soap
