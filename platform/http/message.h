#pragma once
// One HTTP request as the server hands it to a handler, and the answer.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/memory_budget.h"

namespace plat::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string Method;  // as sent, e.g. "POST"
  std::string Target;  // path and query, as sent
  std::string Path;    // the target without its query
  HeaderList Headers;  // in arrival order
  std::string Body;
  // The address and port the connection reached (ours), for links back to us.
  std::string LocalAddress;
  unsigned short LocalPort = 0;
  // What the request holds of the server's memory budget (its body already),
  // until its answer is sent; none without a budget.
  std::shared_ptr<MemoryShare> Memory;

  // The first header of that name, letter case ignored; "" when missing.
  std::string_view Header(std::string_view name) const;
};

struct Response {
  int Status = 200;
  std::string ContentType;
  std::string Body;
  HeaderList Headers;  // more headers to send
};

// The standard reason phrase of a status ("OK", "Not Found").
std::string_view ReasonPhrase(int status);

// A host name or address as the host of a URL ("host:port" follows): an
// IPv6 address ("::1") in brackets, anything else as it is.
std::string UrlHost(std::string_view host);

}  // namespace plat::http
