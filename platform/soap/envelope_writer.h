#pragma once
// Writes SOAP 1.1 RPC/encoded answers: "<Op>Response" in the interface's
// namespace with the part "return", every value typed with xsi:type, arrays
// as SOAP-encoded arrays with their arrayType, byte arrays as base64.

#include <string>

#include "platform/soap/contract.h"
#include "platform/soap/value.h"

namespace plat::soap {

struct WriterOptions {
  bool MultiRefObjects = true;  // class values as multi-ref elements
  bool MultiRefArrays = true;   // array values as multi-ref elements
  bool RefNodesInBody = true;   // multi-ref elements under Body, else inside the answer
};

// `result` is ignored for operations without one. A text that XML 1.0
// cannot carry (a character it does not allow, ill-formed UTF-8) raises a
// server Fault instead of an answer no reader could parse.
std::string WriteResponse(const Contract& contract, const Operation& operation, const Value& result,
                          const WriterOptions& options = {});

}  // namespace plat::soap
