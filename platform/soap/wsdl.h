#pragma once
// The WSDL 1.1 description of a contract (RPC style, SOAP-encoded parts) and
// the HTML page that lists its operations, both made from the contract alone.

#include <string>
#include <string_view>

#include "platform/soap/contract.h"

namespace plat::soap {

// `endpoint` is the URL published as the port's soap:address.
std::string WriteWsdl(const Contract& contract, std::string_view endpoint);

// The service page: the interface, a link to `wsdlPath` and the operations
// in order with their parameters; every text is escaped.
std::string WriteServicePage(const Contract& contract, std::string_view wsdlPath);

}  // namespace plat::soap
