#pragma once
// Reads a SOAP 1.1 RPC request: the first element of the Body names the
// operation, its children are the parts, matched by local name. Parts and
// array items may point to multi-ref elements (href="#id"); arrays are
// SOAP-encoded arrays (every child element is an item); xsi:type is not
// needed, since the contract gives every type. A missing part or property
// takes the default of its type (empty, zero, false, the first identifier).
// An enumeration text that is neither an identifier nor a number reads as
// ordinal -1, a number as that ordinal, inside the enumeration or not.
//
// Nothing in the request is trusted: a document type declaration (and with it
// every entity) is refused, as are nesting and arrays past the limits,
// ill-formed UTF-8 or base64, numbers out of range, values that expand past
// their bound, chains of references that loop or go too deep, unknown
// operations and a SOAPAction that names another operation. Each raises a
// Fault.

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/soap/contract.h"
#include "platform/soap/fault.h"
#include "platform/soap/value.h"

namespace plat::soap {

struct ReaderLimits {
  int MaxDepth = 64;  // element nesting, and references followed
  std::size_t MaxArrayItems = 10000;
  // The bytes the decoded values may come to: every text and byte array
  // with the value that holds it, and the values of arrays and objects,
  // counted at each place that uses them, so that references to one large
  // element cannot multiply it. Checked before each is made; twice the
  // server's body limit by default, which a request without references
  // never reaches.
  std::size_t MaxExpandedBytes = std::size_t{16} << 20;
};

struct Call {
  const Operation* Op = nullptr;
  std::vector<Value> Arguments;  // one per parameter, in order
};

// `soapAction` is the SOAPAction header as sent (quotes allowed), "" when
// missing. The parsed document and the decoded values are taken from the
// memory share of the request the thread works for (TakeRequestMemory of
// platform/rtl/memory_budget.h) before they are made; EServerBusy when
// they cannot be.
Call ReadRequest(const Contract& contract, std::string_view body, std::string_view soapAction,
                 const ReaderLimits& limits = {});

// The value a missing part of that type takes.
Value DefaultValue(const Type& type);

}  // namespace plat::soap
