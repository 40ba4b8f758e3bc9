#pragma once
// Carries the calls that the SOAP dispatcher decodes to an implementation of
// IPellandrixServices: the wire values become the interface's typed
// arguments, its result becomes the wire value of "return".

#include <functional>
#include <memory>

#include "platform/soap/dispatcher.h"
#include "service/intf/pellandrix_services_intf.h"

class TPellandrixInvoker : public plat::soap::Invokable {
 public:
  // One implementation object per call, as the factory makes it.
  using Factory = std::function<std::unique_ptr<IPellandrixServices>()>;
  explicit TPellandrixInvoker(Factory factory);

  plat::soap::Value Invoke(const plat::soap::Operation& operation,
                           std::vector<plat::soap::Value>& arguments) override;

 private:
  Factory factory_;
};
