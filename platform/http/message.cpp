/*
 * Helpers for the HTTP messages: finding a request's header, naming a status and writing a host
 * into a URL.
 */
#include "platform/http/message.h"

#include "platform/rtl/ascii.h"

namespace plat::http {

// The view points into Headers, so it holds only while that entry is unchanged.
std::string_view Request::Header(std::string_view name) const {
  for (const auto& [n, v] : Headers) {
    if (SameTextAscii(n, name)) return v;
  }
  return {};
}

std::string_view ReasonPhrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Payload Too Large";
    case 415:
      return "Unsupported Media Type";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Unknown";
  }
}

std::string UrlHost(std::string_view host) {
  // A colon marks an IPv6 address: "::1" becomes "[::1]", while "[::1]" is not bracketed twice.
  if (host.find(':') == std::string_view::npos || host.starts_with('[')) return std::string(host);
  return "[" + std::string(host) + "]";
}

}  // namespace plat::http
