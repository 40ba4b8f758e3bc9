/*
 * Resolves an operation to its typed call, then runs that on an implementation from the factory.
 */
#include "service/intf/services_invoker.h"

TPellandrixInvoker::TPellandrixInvoker(Factory factory) : factory_(std::move(factory)) {}

plat::soap::Value TPellandrixInvoker::Invoke(const plat::soap::Operation& operation,
                                             std::vector<plat::soap::Value>& arguments) {
  const TServicesCall call = PellandrixServicesCall(operation);
  // Owned here, so it is destroyed whether the call returns or throws.
  std::unique_ptr<IPellandrixServices> services = factory_();
  return call(*services, arguments);
}
