#pragma once
// Cursors of server drivers whose connection streams one result at a time
// (MySQL without buffering, SQL Server without multiple active results).
// While a cursor is the connection's active one, its rows come from the
// server as they are read and its values stay in the driver's buffers until
// asked for. When the connection must run something else, the active cursor
// reads the rest of its rows into memory first, so every open query of a
// connection keeps working, as with SQLite.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/connection.h"

namespace plat::db {

class StreamingCursor;

// Held by a connection: which of its cursors is streaming, and all of them.
class CursorRegistry {
 public:
  CursorRegistry() = default;
  CursorRegistry(const CursorRegistry&) = delete;
  CursorRegistry& operator=(const CursorRegistry&) = delete;
  ~CursorRegistry();

  // Before the connection runs a statement: the active cursor reads the rest
  // of its rows into memory and lets go of the server result.
  void FreeConnection();
  // Before the connection closes: every cursor lets go of its server handle;
  // reading on raises EDatabaseError.
  void CloseAll();
  // Runs `release` (freeing a server statement) once no cursor streams, so
  // it never cuts into another cursor's rows on the wire.
  void Defer(std::function<void()> release);
  // Whether a cursor of the connection is open.
  bool Any() const { return !all_.empty(); }

 private:
  friend class StreamingCursor;
  void Idle();

  StreamingCursor* active_ = nullptr;
  std::vector<StreamingCursor*> all_;
  std::vector<std::function<void()>> deferred_;
};

class StreamingCursor : public Cursor {
 public:
  const std::vector<FieldDef>& Fields() const final { return fields_; }
  const std::vector<Cell>* Fetch(bool rewind) final;
  void DecodeCell(int index) final;
  bool ReadRaw(int index, std::vector<std::byte>& out) final;
  bool ReadText(int index, std::string_view& out) final;

 protected:
  // The statement has been run and its fields are known; the cursor becomes
  // the connection's active one.
  explicit StreamingCursor(CursorRegistry& registry);
  ~StreamingCursor() override;

  // Driver hooks, called only while the cursor is active:
  // runs the statement again, to read from the first row;
  virtual void Restart() = 0;
  // reads the next row from the server into the driver's buffers and sets
  // each cell's Null (and Decoded, false when the value waits in a buffer);
  // false at the end;
  virtual bool NextRow(std::vector<Cell>& row) = 0;
  // fills a cell of the current row from the buffers;
  virtual void DecodeLive(int index, Cell& cell) = 0;
  // the straight reads of Cursor, from the buffers;
  virtual bool RawLive(int, std::vector<std::byte>&) { return false; }
  virtual bool TextLive(int, std::string_view&) { return false; }
  // lets go of the server's result (the rest of it is read or not wanted).
  virtual void Release() = 0;
  // frees every server handle of the cursor (the connection closes).
  virtual void Abandon() { Release(); }

  std::vector<FieldDef> fields_;

 private:
  friend class CursorRegistry;
  void Detach();
  bool Live() const { return registry_ != nullptr && registry_->active_ == this && !detached_; }

  CursorRegistry* registry_;
  std::vector<Cell> row_;
  std::deque<std::vector<Cell>> rest_;  // rows read ahead by Detach
  bool fresh_ = true;                   // the first Fetch reads the result already run
  bool detached_ = false;
  bool ended_ = false;
  std::int64_t fetched_ = 0;  // rows handed out since the statement last ran
  std::string failure_;       // why the rows read ahead stopped short
};

}  // namespace plat::db
