// The operations that read the caller's cube list and rights.

#include "service/impl/pellandrix_services.h"

// The identifiers come out in the order of the container's list, and an empty list gives an empty
// array.
TStringArray TPellandrixServices::GetCubeList(const std::string& Username,
                                              const std::string& Password) {
  return Serve(TErrorForm::Fault, Username, Password, "Trying to get CubeList", TStringArray(),
               [&](TServiceCall& Call) {
                 // The list is only borrowed from the call's container, while the strings are
                 // gathered in an array of their own that can be returned.
                 const TCubeInfoList& list = Call.Container().CubeList;
                 TStringArray names;
                 names.reserve(static_cast<std::size_t>(list.Count()));
                 // Each index below Count() has to give a non-null entry, since it is dereferenced
                 // at once.
                 for (int i = 0; i < list.Count(); ++i) names.push_back(list.Items(i)->CubeID);
                 return names;
               });
}

// The false ahead of the lambda is the answer after a caught error, so a failed check reads as a
// missing right and never as a granted one.
bool TPellandrixServices::CanCreateCube(const std::string& Username, const std::string& Password) {
  return Serve(TErrorForm::Caught, Username, Password,
               FormatLogLine("Check rights for cube creation %s", {Username}), false,
               [&](TServiceCall& Call) { return Call.Container().CanCreateCube(); });
}

bool TPellandrixServices::CanEditCube(const std::string& CubeName, const std::string& Username,
                                      const std::string& Password) {
  return Serve(TErrorForm::Caught, Username, Password,
               FormatLogLine("Check rights for editing cube %s for %s", {CubeName, Username}),
               false, [&](TServiceCall& Call) { return Call.Container().CanEditCube(CubeName); });
}

// As in the other two checks, false can mean either a refusal or an error.
bool TPellandrixServices::CanDropCube(const std::string& CubeName, const std::string& Username,
                                      const std::string& Password) {
  return Serve(TErrorForm::Caught, Username, Password,
               FormatLogLine("Check rights for editing cube %s for %s", {CubeName, Username}),
               false, [&](TServiceCall& Call) { return Call.Container().CanDropCube(CubeName); });
}
