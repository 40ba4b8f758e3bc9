#include "platform/soap/dispatcher.h"

#include "platform/rtl/ascii.h"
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

// Marks the place of the endpoint URL in the cached WSDL.
constexpr char kEndpointMark[] = "@@endpoint@@";

}  // namespace

Dispatcher::Dispatcher(const Contract& contract, Invokable& target, DispatcherOptions options)
    : contract_(contract), target_(target), options_(std::move(options)) {}

http::Response Dispatcher::Dispatch(const http::Request& request) const {
  // What the request and its call make is taken from its memory share.
  const MemoryShareScope share(request.Memory.get());
  try {
    Call call;
    try {
      call = ReadRequest(contract_, request.Body, request.Header("SOAPAction"), options_.Limits);
    } catch (const EServerBusy& e) {
      // No call began: the client may send it again.
      http::Response r;
      r.Status = 503;
      r.ContentType = "text/plain; charset=utf-8";
      r.Body = e.what();
      r.Headers.emplace_back("Retry-After", "1");
      return r;
    }
    Value result = target_.Invoke(*call.Op, call.Arguments);
    http::Response r;
    r.ContentType = kXmlContentType;
    r.Body = WriteResponse(contract_, *call.Op, result, options_.Writer);
    return r;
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
      serverNames_(std::move(options.ServerNames)) {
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
  // A Host header that names another server would send the clients that
  // read this description elsewhere.
  std::string host = ValidHost(request.Header("Host"));
  if (!host.empty() && !NamesThisServer(host, request.LocalAddress, serverNames_)) host.clear();
  if (host.empty()) {
    const bool v6 = request.LocalAddress.find(':') != std::string::npos;
    host = (v6 ? "[" + request.LocalAddress + "]" : request.LocalAddress) + ":" +
           std::to_string(request.LocalPort);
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

bool NamesThisServer(std::string_view host, std::string_view localAddress,
                     const std::vector<std::string>& names) {
  // The host without its port: "[v6]:port", "name:port", "name".
  std::string_view name = host;
  if (name.starts_with('[')) {
    name = name.substr(1, name.find(']') - 1);
  } else if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) {
    name = name.substr(0, colon);
  }
  if (SameTextAscii(name, "localhost") || SameTextAscii(name, localAddress)) return true;
  for (const std::string& n : names) {
    if (SameTextAscii(name, n)) return true;
  }
  return false;
}

}  // namespace plat::soap
