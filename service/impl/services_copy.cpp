// The repository copy to and from the server, for administrators only: it
// replaces every user's repository.

#include "platform/rtl/error.h"
#include "service/impl/pellandrix_services.h"

namespace {

void RequireAdministrator(const TServiceCall& Call) {
  if (!Call.User().UserGroup().IsAdmin) {
    throw plat::Error("Insufficient privileges to complete the operation");
  }
}

}  // namespace

void TPellandrixServices::CommitChanges(const std::string& Username, const std::string& Password) {
  Serve(TErrorForm::Fault, Username, Password, "", [&](TServiceCall& Call) {
    RequireAdministrator(Call);
    Call.Container().CommitChanges();
  });
}

void TPellandrixServices::GetLatestChanges(const std::string& Username,
                                           const std::string& Password) {
  Serve(TErrorForm::Fault, Username, Password, "", [&](TServiceCall& Call) {
    RequireAdministrator(Call);
    Call.Container().GetLatestChanges();
  });
}
