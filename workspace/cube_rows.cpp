#include "workspace/cube_rows.h"

#include "platform/db/field_buffer.h"
#include "platform/rtl/error.h"
#include "repository/global.h"

std::int64_t AddCubeRow(plat::db::Connection& Db, const TGlobal& Settings, const TNewCubeRow& Cube,
                        std::int64_t OwnerGroupID) {
  const auto q = [&](const char* AName) { return Db.QuoteName(AName); };
  const std::string cubes = Db.QuoteName(Settings.CubeInfosTablename);
  const std::string links = Db.QuoteName(Settings.UserGroupCubesTablename);
  std::string columns =
      q("CubeID") + ", " + q("CubeDescription") + ", " + q("FactSourceID") + ", " + q("CubeIcon");
  std::string values = ":CubeID, :Description, :FactSourceID, :CubeIcon";
  plat::db::Params params{{"CubeID", plat::Variant(Cube.CubeID)},
                          {"Description", plat::Variant(Cube.Description)},
                          {"FactSourceID", plat::Variant(Cube.FactSourceID)},
                          {"CubeIcon", plat::Variant(Cube.CubeIcon)}};
  if (!Cube.FilterExpression.empty()) {
    columns += ", " + q("FilterExpression");
    values += ", :FilterExpression";
    params.Set("FilterExpression", plat::Variant(Cube.FilterExpression));
  }
  if (!Cube.CubeObject.empty()) {
    columns += ", " + q("CubeObject");
    values += ", :CubeObject";
    params.Set("CubeObject", plat::db::BytesToVariant(Cube.CubeObject));
  }
  Db.StartTransaction();
  try {
    Db.ExecSQL("INSERT INTO " + cubes + " (" + columns + ") VALUES (" + values + ")", params);
    // The newest row of the name is the one just added (the transaction
    // keeps other writers' rows out until it ends).
    plat::db::Query key(&Db, "SELECT MAX(" + q("AutoID") + ") FROM " + cubes + " WHERE " +
                                 q("CubeID") + " = :CubeID");
    key.GetParams().Set("CubeID", plat::Variant(Cube.CubeID));
    key.Open();
    if (key.Eof() || key.FieldAt(0).IsNull())
      throw plat::Error("The new row of cube " + Cube.CubeID + " has no AutoID");
    const std::int64_t autoID = key.FieldAt(0).Value().AsInt64();
    key.Close();
    const plat::db::Params cube{{"CubeID", plat::Variant(autoID)}};
    Db.ExecSQL("DELETE FROM " + links + " WHERE " + q("CubeId") + " = :CubeID", cube);
    if (OwnerGroupID > 0) {
      Db.ExecSQL("INSERT INTO " + links + " (" + q("UserGroupsId") + ", " + q("CubeId") +
                     ") VALUES (:GroupID, :CubeID)",
                 {{"GroupID", plat::Variant(OwnerGroupID)}, {"CubeID", plat::Variant(autoID)}});
    }
    Db.Commit();
    return autoID;
  } catch (...) {
    try {
      Db.Rollback();
    } catch (...) {
      // The connection is gone: nothing of the transaction stayed.
    }
    throw;
  }
}
