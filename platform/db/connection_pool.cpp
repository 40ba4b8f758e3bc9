/*
 * Lends database connections to callers and takes them back for reuse when each lease object is
 * destroyed. Lend removes an idle connection from its name's list, checks it without holding the
 * lock, and calls the factory when none is left. The lease's destructor hands the connection to
 * GiveBack, which keeps it only if the generation still matches and the list has room. One shared
 * flag carries the verdict between the two: a guarded call that raises, on the lease or on one of
 * its cursors, sets it, and the destructor then lets the connection close.
 */
#include "platform/db/connection_pool.h"

#include <utility>

namespace plat::db {

namespace {

// Runs the call; an exception marks `broken` on its way out.
template <class Call>
decltype(auto) Marking(bool& broken, Call&& call) {
  try {
    // decltype(auto) passes the call's exact return type through, so one helper serves calls that
    // return a pointer, a value or nothing.
    return call();
  } catch (...) {
    broken = true;
    throw;
  }
}

// A cursor of a lease: its errors mark the lease as its connection's own do.
class LeaseCursor final : public Cursor {
 public:
  // Holds its own share of the flag, which therefore exists as long as either the lease or one of
  // its cursors does.
  LeaseCursor(std::unique_ptr<Cursor> cursor, std::shared_ptr<bool> broken)
      : cursor_(std::move(cursor)), broken_(std::move(broken)) {}

  const std::vector<FieldDef>& Fields() const override { return cursor_->Fields(); }
  const std::vector<Cell>* Fetch(bool rewind) override {
    return Marking(*broken_, [&] { return cursor_->Fetch(rewind); });
  }
  void DecodeCell(int index) override {
    Marking(*broken_, [&] { cursor_->DecodeCell(index); });
  }
  bool ReadRaw(int index, std::vector<std::byte>& out) override {
    return Marking(*broken_, [&] { return cursor_->ReadRaw(index, out); });
  }
  RawView ViewRaw(int index) override { return cursor_->ViewRaw(index); }
  void ViewRaws(std::span<const int> indexes, std::span<RawView> out) override {
    cursor_->ViewRaws(indexes, out);
  }
  bool ReadText(int index, std::string_view& out) override {
    return Marking(*broken_, [&] { return cursor_->ReadText(index, out); });
  }

 private:
  std::unique_ptr<Cursor> cursor_;
  std::shared_ptr<bool> broken_;
};

}  // namespace

PooledConnection::PooledConnection(ConnectionPool& pool, std::string name, std::string generation,
                                   std::unique_ptr<Connection> connection, bool fresh)
    : pool_(pool),
      name_(std::move(name)),
      generation_(std::move(generation)),
      connection_(std::move(connection)),
      fresh_(fresh),
      broken_(std::make_shared<bool>(false)) {}

// An exception elsewhere in the borrower's code does not set the flag, so such a lease is still
// given back; a transaction left open is for the Usable call in the next Lend to find.
PooledConnection::~PooledConnection() {
  if (*broken_ || !connection_->Connected()) return;  // closed with the lease
  pool_.GiveBack(name_, generation_, std::move(connection_));
}

template <class Call>
decltype(auto) PooledConnection::Guarded(Call&& call) {
  return Marking(*broken_, std::forward<Call>(call));
}

void PooledConnection::Open() {
  Guarded([&] { connection_->Open(); });
}

// Sets the flag before closing, so the connection is not kept even when the close itself raises.
void PooledConnection::Close() {
  *broken_ = true;
  connection_->Close();
}

// A false answer does not mark the lease; only an exception does.
bool PooledConnection::Usable() {
  return Guarded([&] { return connection_->Usable(); });
}

std::int64_t PooledConnection::ExecSQL(std::string_view sql, const Params& params) {
  return Guarded([&] { return connection_->ExecSQL(sql, params); });
}

void PooledConnection::ExecDirect(std::string_view sql) {
  Guarded([&] { connection_->ExecDirect(sql); });
}

std::vector<std::string> PooledConnection::GetTableNames(const CatalogScope& scope) {
  return Guarded([&] { return connection_->GetTableNames(scope); });
}

std::vector<std::string> PooledConnection::GetFieldNames(std::string_view table,
                                                         const CatalogScope& scope) {
  return Guarded([&] { return connection_->GetFieldNames(table, scope); });
}

std::vector<std::string> PooledConnection::GetStoredProcNames(const CatalogScope& scope) {
  return Guarded([&] { return connection_->GetStoredProcNames(scope); });
}

std::vector<std::string> PooledConnection::GetCatalogNames() {
  return Guarded([&] { return connection_->GetCatalogNames(); });
}

std::vector<std::string> PooledConnection::GetSchemaNames() {
  return Guarded([&] { return connection_->GetSchemaNames(); });
}

std::string PooledConnection::QuoteName(std::string_view name) const {
  return connection_->QuoteName(name);
}

void PooledConnection::StartTransaction() {
  Guarded([&] { connection_->StartTransaction(); });
}

std::optional<std::int64_t> PooledConnection::LastInsertId() {
  return Guarded([&] { return connection_->LastInsertId(); });
}

void PooledConnection::Commit() {
  Guarded([&] { connection_->Commit(); });
}

void PooledConnection::Rollback() {
  Guarded([&] { connection_->Rollback(); });
}

std::unique_ptr<Cursor> PooledConnection::OpenCursor(std::string_view sql, const Params& params) {
  return Guarded([&]() -> std::unique_ptr<Cursor> {
    // The cursor gets a share of the flag because its errors come later, in Fetch or a read, when
    // Guarded has already returned.
    return std::make_unique<LeaseCursor>(connection_->OpenCursor(sql, params), broken_);
  });
}

ConnectionPool::~ConnectionPool() = default;

// The local static is initialised once even when several threads make the first call together.
ConnectionPool& ConnectionPool::Process() {
  // Never destroyed: calls still running while the process ends give their
  // connections back to it.
  static ConnectionPool* pool = new ConnectionPool();
  return *pool;
}

// The caller holds the lock, so connections are moved out here rather than closed. Scanning stops
// at the first one young enough, which works because GiveBack appends in time order. With the
// default 300 seconds, entries since 0, 100 and 350 seconds at time 400 give n = 2: ages 400 and
// 300 go, age 50 stays.
void ConnectionPool::Expire(Family& family, Clock::time_point now, std::vector<Idle>& out) {
  // The oldest are first in the list.
  std::size_t n = 0;
  while (n < family.idle.size() && now - family.idle[n].since >= options_.IdleTime) ++n;
  for (std::size_t i = 0; i < n; ++i) out.push_back(std::move(family.idle[i]));
  family.idle.erase(family.idle.begin(), family.idle.begin() + static_cast<std::ptrdiff_t>(n));
}

std::unique_ptr<PooledConnection> ConnectionPool::Lend(const std::string& name,
                                                       const std::string& generation,
                                                       const Factory& make) {
  std::vector<Idle> dropped;  // closed after the lock is let go
  while (true) {
    std::unique_ptr<Connection> kept;
    {
      std::lock_guard guard(lock_);
      // Creates the entry for a new name. GiveBack only looks names up, so a connection can be
      // kept only after this has run.
      Family& family = families_[name];
      // If "A" has two idle connections and "B" is asked for, both are dropped here; one still
      // lent under "A" fails the comparison in GiveBack later.
      if (family.generation != generation) {
        for (Idle& i : family.idle) dropped.push_back(std::move(i));
        family.idle.clear();
        family.generation = generation;
      }
      Expire(family, Clock::now(), dropped);
      if (!family.idle.empty()) {
        // Taking the latest returned leaves the older ones unused, so they reach the idle limit
        // when demand falls. Once out of the list, no other thread can get this connection during
        // its check.
        kept = std::move(family.idle.back().connection);
        family.idle.pop_back();
      }
    }
    if (!kept) break;
    bool usable = false;
    try {
      usable = kept->Usable();
    } catch (...) {
      // A check that raises counts as a failed one: the borrower gets another connection, not this
      // error.
      usable = false;
    }
    if (usable) {
      dropped.clear();
      // The constructor is private, so make_unique could not call it.
      return std::unique_ptr<PooledConnection>(
          new PooledConnection(*this, name, generation, std::move(kept), false));
    }
    // The time is only a filler, since nothing reads it for dropped connections.
    dropped.push_back({std::move(kept), Clock::now()});
  }
  // Closes the rejected connections before the factory runs; otherwise they would stay open beside
  // the new one while it connects.
  dropped.clear();
  std::unique_ptr<Connection> made = make();
  return std::unique_ptr<PooledConnection>(
      new PooledConnection(*this, name, generation, std::move(made), true));
}

void ConnectionPool::GiveBack(const std::string& name, const std::string& generation,
                              std::unique_ptr<Connection> connection) {
  std::vector<Idle> dropped;
  {
    std::lock_guard guard(lock_);
    const auto found = families_.find(name);
    // Read under the lock, so that the times in a list never decrease, as Expire needs.
    const Clock::time_point now = Clock::now();
    // With MaxIdle 32, a list of 31 takes one more and a list of 32 takes none. The limit covers
    // idle connections, not the number lent.
    if (found != families_.end() && found->second.generation == generation &&
        found->second.idle.size() < options_.MaxIdle) {
      Expire(found->second, now, dropped);
      found->second.idle.push_back({std::move(connection), now});
    }
  }
  // A connection not kept closes here, with the expired ones.
}

// May count connections past their idle time, as these are removed only when a lease begins or
// ends.
std::size_t ConnectionPool::IdleCount(const std::string& name) const {
  std::lock_guard guard(lock_);
  const auto found = families_.find(name);
  return found == families_.end() ? 0 : found->second.idle.size();
}

// The lists move into a local map that outlives the guard, so the connections close after the lock
// is released. Generations stay, so connections lent at this moment can still be kept on return.
void ConnectionPool::Clear() {
  std::map<std::string, Family, std::less<>> all;
  {
    std::lock_guard guard(lock_);
    for (auto& [name, family] : families_) {
      all[name].idle = std::move(family.idle);
      family.idle.clear();
    }
  }
}

}  // namespace plat::db
