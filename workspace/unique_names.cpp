/*
 * Lets a writer check a name and write it as one step. TUniqueNameStep first takes the in-process
 * turn, then a transaction and a database lock whose form depends on the kind of database. The
 * caller works on the same connection and ends with Commit; otherwise the destructor rolls back.
 * FTransaction and FServerLock record what is held, so that cleanup undoes just that. The turn is
 * a member, so it ends only after the destructor's body has run.
 */
#include "workspace/unique_names.h"

#include "platform/rtl/call_limits.h"
#include "repository/global.h"
#include "workspace/cube_list.h"
#include "workspace/layout_save.h"

namespace {

// The named lock of a MySQL server for the table of the connection's
// database (a server's lock names are its own, whoever connects to it).
std::string ServerLockName() {
  // The hash keeps the lock name at 44 characters, 4 of prefix and 40 of SHA1, however long the
  // table name is.
  return "CONCAT('plx:', SHA1(CONCAT(IFNULL(DATABASE(), ''), '.', :Table)))";
}

template <class Step>
void Quietly(Step&& AStep) {
  try {
    AStep();
  } catch (...) {
  }
}

}  // namespace

TRepositoryTables RepositoryTables(plat::db::Connection& Db, const TGlobal& Settings,
                                   const TDatabaseInfo* ServerSettings) {
  return TRepositoryTables{Db, RepositoryKind(Settings, ServerSettings),
                           RepositoryKey(Settings, ServerSettings), Settings};
}

TUniqueNameStep::TUniqueNameStep(const TRepositoryTables& Repository, const std::string& Table,
                                 const std::string& Name)
    : FDb(Repository.Db),
      FKind(Repository.Kind),
      FTable(Table),
      FTurn("names\n" + Repository.Key + '\n' + Table + '\n' + NameKey(Name)) {
  try {
    switch (FKind) {
      case dtSQLite:
        // The write lock now, not at the first write: what the step reads
        // stays true until it ends.
        FDb.ExecDirect("BEGIN IMMEDIATE");
        FTransaction = true;
        break;
      case dtMySql:
        TakeServerLock();
        FDb.StartTransaction();
        FTransaction = true;
        break;
      case dtMsSql:
        FDb.StartTransaction();
        FTransaction = true;
        FDb.ExecSQL(
            "DECLARE @granted int\n"
            "EXEC @granted = sp_getapplock @Resource = :Resource, @LockMode = 'Exclusive', "
            "@LockOwner = 'Transaction', @LockTimeout = " +
                std::to_string(cNameLockWaitSeconds * 1000) +
                "\n"
                "IF @granted < 0 RAISERROR('The table is locked by another writer', 16, 1)",
            {{"Resource", plat::Variant("plx:" + FTable)}});
        break;
      case dtOracle:
        FDb.StartTransaction();
        FTransaction = true;
        FDb.ExecDirect("LOCK TABLE " + FDb.QuoteName(FTable) + " IN EXCLUSIVE MODE WAIT " +
                       std::to_string(cNameLockWaitSeconds));
        break;
    }
  } catch (...) {
    // A constructor that throws gets no destructor call, so what was acquired is undone here;
    // FTurn, already built, ends by itself.
    if (FTransaction) Quietly([&] { FDb.Rollback(); });
    FTransaction = false;
    if (FServerLock) Quietly([&] { ReleaseServerLock(); });
    throw;
  }
}

TUniqueNameStep::~TUniqueNameStep() {
  if (FTransaction) Quietly([&] { FDb.Rollback(); });
  if (FServerLock) Quietly([&] { ReleaseServerLock(); });
}

void TUniqueNameStep::Commit() {
  FDb.Commit();
  // Cleared only once the commit has succeeded: when it raises, the destructor still rolls back.
  FTransaction = false;
  if (FServerLock) ReleaseServerLock();
}

void TUniqueNameStep::TakeServerLock() {
  // Asked for a second at a time, so that a call told to stop gives up.
  for (int waited = 0;; ++waited) {
    plat::db::Query lock(&FDb, "SELECT GET_LOCK(" + ServerLockName() + ", 1)");
    lock.GetParams().Set("Table", plat::Variant(FTable));
    lock.Open();
    if (lock.FieldAt(0).IsNull())
      throw plat::Error("The lock of the repository table " + FTable + " cannot be taken");
    if (lock.FieldAt(0).Value().AsInt64() == 1) break;
    // With a limit of 30, waited is 29 after the thirtieth one-second try, and 29 + 1 ends the
    // wait with the error.
    if (waited + 1 >= cNameLockWaitSeconds) {
      throw plat::Error("Another program keeps the repository table " + FTable +
                        " locked; nothing was written");
    }
    plat::CheckCancelled();
  }
  FServerLock = true;
}

void TUniqueNameStep::ReleaseServerLock() {
  // Cleared before the query, so that a release that raises in Commit is not tried again by the
  // destructor.
  FServerLock = false;
  plat::db::Query release(&FDb, "SELECT RELEASE_LOCK(" + ServerLockName() + ")");
  release.GetParams().Set("Table", plat::Variant(FTable));
  release.Open();
}
