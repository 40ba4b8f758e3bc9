/*
 * Turns an error code and its text arguments into a thrown EplError, using the code as the index
 * into a table of message formats.
 */
#include "engine/cube/base/errors.h"

#include <vector>

#include "platform/locale/format.h"
#include "platform/rtl/variant.h"

// The order has to follow TplxError, because the code is the index: explTypeCanNotSplit is 12 and
// picks the entry with two placeholders.
const char* const plErrorMessages[plErrorCount] = {
    "ZaviRozu error: %s",
    "Custom Caption is not supported",
    "Group is not supported",
    "You can not add a value in the OTHER group",
    "This is not a splitting path",
    "Path can not be splited",
    "Date splitting is not supported",
    "Time splitting is not supported",
    "Custom spliting is not supported",
    "Reference spliting is not supported",
    "Function is only for data loading",
    "Function is not supported during data loading",
    "Type %s can not be splitted as %s",
    "Caption is not supported",
    "Order is not supported",
    "Transaction is already started",
};

void RaiseplError(TplxError Code, std::initializer_list<std::string_view> Args) {
  std::vector<plat::Variant> args;
  args.reserve(Args.size());
  for (std::string_view a : Args) args.emplace_back(std::string(a));
  const int code = static_cast<int>(Code);
  // TplxError has a fixed 32-bit underlying type, so a cast value may lie outside 0 to 15.
  if (code < 0 || code >= plErrorCount) {
    // A code outside the table has no format of its own: report it through
    // the general one instead of reading past the table.
    throw EplError(code, plat::Format(plErrorMessages[explError], {std::to_string(code)}));
  }
  throw EplError(code, plat::Format(plErrorMessages[code], args));
}
