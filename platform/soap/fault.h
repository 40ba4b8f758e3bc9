#pragma once
// A SOAP fault: raised by the reader for requests it cannot take (code
// Client or VersionMismatch) and made from every error of an operation (code
// Server). The fault string is the message as it stands.

#include <string>

#include "platform/rtl/error.h"

namespace plat::soap {

enum class FaultCode { VersionMismatch, Client, Server };

class Fault : public Error {
 public:
  Fault(FaultCode code, const std::string& message) : Error(message), code_(code) {}
  FaultCode Code() const { return code_; }

 private:
  FaultCode code_;
};

// The fault envelope (SOAP 1.1, UTF-8).
std::string WriteFault(FaultCode code, const std::string& message);

}  // namespace plat::soap
