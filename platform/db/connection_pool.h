#pragma once
// Connections a server keeps open between its calls, so that a call neither
// opens nor closes one. The pool holds the idle connections of each
// database, under a name the caller gives it (the settings it connects
// with); a borrower gets one of them, or a new one, for itself alone, and
// gives it back when its lease ends:
//   - a kept connection is checked before it is lent again
//     (Connection::Usable: still open, no transaction, its database still
//     there), and dropped when the check fails;
//   - a lease whose use raised an error, or that the borrower discards, is
//     not kept;
//   - each name has a generation (what the caller knows of its settings,
//     say the identity of the settings file): a lease asked for with a new
//     one drops the idle connections of the old, and those lent under it
//     are dropped when they come back;
//   - at most MaxIdle idle connections per name are kept, each at most
//     IdleSeconds unused (the oldest go when a lease begins or ends).
// Connections are made, checked and closed outside the pool's lock, which
// guards only its lists.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/db/connection.h"

namespace plat::db {

class ConnectionPool;

// A connection lent by the pool: every call goes to the pooled connection;
// one that raises marks it to be dropped when the lease ends. Used by one
// thread at a time, as every connection is.
class PooledConnection final : public Connection {
 public:
  ~PooledConnection() override;
  PooledConnection(const PooledConnection&) = delete;
  PooledConnection& operator=(const PooledConnection&) = delete;

  // Made for this lease, not one kept from an earlier: whatever is done once
  // per connection (a check of the tables it needs) is the borrower's to do now.
  bool Fresh() const { return fresh_; }
  // The connection is not given back when the lease ends.
  void Discard() { *broken_ = true; }
  bool Discarded() const { return *broken_; }
  // The pooled connection itself.
  Connection& Pooled() const { return *connection_; }

  void Open() override;
  // Closes the pooled connection; it is then not kept.
  void Close() override;
  bool Connected() const override { return connection_->Connected(); }
  bool Usable() override;
  std::int64_t ExecSQL(std::string_view sql, const Params& params = {}) override;
  void ExecDirect(std::string_view sql) override;
  std::vector<std::string> GetTableNames(const CatalogScope& scope = {}) override;
  std::vector<std::string> GetFieldNames(std::string_view table,
                                         const CatalogScope& scope = {}) override;
  std::vector<std::string> GetStoredProcNames(const CatalogScope& scope = {}) override;
  std::vector<std::string> GetCatalogNames() override;
  std::vector<std::string> GetSchemaNames() override;
  std::string QuoteName(std::string_view name) const override;
  void StartTransaction() override;
  std::optional<std::int64_t> LastInsertId() override;
  void Commit() override;
  void Rollback() override;
  std::unique_ptr<Cursor> OpenCursor(std::string_view sql, const Params& params) override;

 private:
  friend class ConnectionPool;
  PooledConnection(ConnectionPool& pool, std::string name, std::string generation,
                   std::unique_ptr<Connection> connection, bool fresh);
  template <class Call>
  decltype(auto) Guarded(Call&& call);

  ConnectionPool& pool_;
  const std::string name_;
  const std::string generation_;
  std::unique_ptr<Connection> connection_;
  const bool fresh_;
  // Shared with the cursors of the lease, whose errors count as its own.
  std::shared_ptr<bool> broken_;
};

class ConnectionPool {
 public:
  struct Options {
    std::size_t MaxIdle = 32;  // per name
    std::chrono::steady_clock::duration IdleTime = std::chrono::seconds(300);
  };

  ConnectionPool() : ConnectionPool(Options{}) {}
  explicit ConnectionPool(Options options) : options_(options) {}
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // The pool of the process; it lives as long as the process.
  static ConnectionPool& Process();

  using Factory = std::function<std::unique_ptr<Connection>()>;
  // A kept connection of the name that passes its check, else one from
  // `make` (which opens it; its errors pass on and nothing is kept). A
  // generation other than the name's last one drops the name's idle
  // connections first. The lease must end before the pool does.
  std::unique_ptr<PooledConnection> Lend(const std::string& name, const std::string& generation,
                                         const Factory& make);

  // Idle connections kept under the name.
  std::size_t IdleCount(const std::string& name) const;
  // Drops every idle connection.
  void Clear();

 private:
  friend class PooledConnection;
  using Clock = std::chrono::steady_clock;
  struct Idle {
    std::unique_ptr<Connection> connection;
    Clock::time_point since;
  };
  struct Family {
    std::string generation;
    std::vector<Idle> idle;  // the most recently used last
  };
  // Moves the connections idle too long into `out`.
  void Expire(Family& family, Clock::time_point now, std::vector<Idle>& out);
  void GiveBack(const std::string& name, const std::string& generation,
                std::unique_ptr<Connection> connection);

  const Options options_;
  mutable std::mutex lock_;
  std::map<std::string, Family, std::less<>> families_;
};

}  // namespace plat::db
