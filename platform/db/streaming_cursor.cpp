#include "platform/db/streaming_cursor.h"

#include <algorithm>

namespace plat::db {

CursorRegistry::~CursorRegistry() {
  for (StreamingCursor* c : all_) c->registry_ = nullptr;
}

void CursorRegistry::FreeConnection() {
  if (active_ != nullptr) active_->Detach();
  active_ = nullptr;
  Idle();
}

void CursorRegistry::Defer(std::function<void()> release) {
  deferred_.push_back(std::move(release));
  if (active_ == nullptr) Idle();
}

void CursorRegistry::Idle() {
  auto pending = std::move(deferred_);
  deferred_.clear();
  for (auto& release : pending) {
    try {
      release();
    } catch (...) {
      // A statement that cannot be freed is the server's loss, not the caller's.
    }
  }
}

void CursorRegistry::CloseAll() {
  for (StreamingCursor* c : all_) {
    try {
      c->Abandon();
    } catch (...) {
      // The connection goes away whatever the server says.
    }
    c->registry_ = nullptr;
  }
  all_.clear();
  active_ = nullptr;
  Idle();
}

StreamingCursor::StreamingCursor(CursorRegistry& registry) : registry_(&registry) {
  registry.FreeConnection();
  registry.all_.push_back(this);
  registry.active_ = this;
}

StreamingCursor::~StreamingCursor() {
  if (registry_ == nullptr) return;
  std::erase(registry_->all_, this);
  if (registry_->active_ == this) registry_->active_ = nullptr;
  // Derived drivers release their handles in their own destructors.
}

void StreamingCursor::Detach() {
  if (detached_ || ended_) {
    detached_ = true;
    return;
  }
  // The current row stays where the data set points: decode it in place.
  for (std::size_t i = 0; i < row_.size(); ++i) {
    if (!row_[i].Decoded) {
      DecodeLive(static_cast<int>(i), row_[i]);
      row_[i].Decoded = true;
    }
  }
  try {
    std::vector<Cell> next(fields_.size());
    while (NextRow(next)) {
      for (std::size_t i = 0; i < next.size(); ++i) {
        if (!next[i].Decoded) {
          DecodeLive(static_cast<int>(i), next[i]);
          next[i].Decoded = true;
        }
      }
      rest_.push_back(std::move(next));
      next.assign(fields_.size(), Cell{});
    }
  } catch (const Error& e) {
    failure_ = e.Message();
  }
  detached_ = true;
  try {
    Release();
  } catch (...) {
    // The rows are in memory; the server's result no longer matters.
  }
}

const std::vector<Cell>* StreamingCursor::Fetch(bool rewind) {
  if (registry_ == nullptr) throw EDatabaseError("The query's connection is closed");
  // Back to the first row while still on it (a data set's First right after
  // Open): nothing to run again.
  if (rewind && !fresh_ && fetched_ == 1 && !ended_) return &row_;
  if (rewind && !fresh_) {
    registry_->FreeConnection();
    registry_->active_ = this;
    rest_.clear();
    failure_.clear();
    detached_ = ended_ = false;
    fetched_ = 0;
    Restart();
  }
  fresh_ = false;
  if (detached_) {
    if (rest_.empty()) {
      ended_ = true;
      if (!failure_.empty()) throw EDatabaseError(failure_);
      return nullptr;
    }
    row_ = std::move(rest_.front());
    rest_.pop_front();
    ++fetched_;
    return &row_;
  }
  if (ended_) return nullptr;
  if (row_.size() != fields_.size()) row_.assign(fields_.size(), Cell{});
  if (!NextRow(row_)) {
    ended_ = true;
    Release();
    if (registry_->active_ == this) {
      registry_->active_ = nullptr;
      registry_->Idle();
    }
    return nullptr;
  }
  ++fetched_;
  return &row_;
}

void StreamingCursor::DecodeCell(int index) {
  Cell& cell = row_[static_cast<std::size_t>(index)];
  if (cell.Decoded) return;
  DecodeLive(index, cell);
  cell.Decoded = true;
}

bool StreamingCursor::ReadRaw(int index, std::vector<std::byte>& out) {
  return Live() && RawLive(index, out);
}

bool StreamingCursor::ReadText(int index, std::string_view& out) {
  return Live() && TextLive(index, out);
}

}  // namespace plat::db
