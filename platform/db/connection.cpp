/*
 * Keeps named parameter values and runs a query by passing its row reading on to a driver's
 * cursor. The cursor exists from DoOpen to DoClose; without one the reading methods report no data
 * or fall back to the base class.
 */
#include "platform/db/connection.h"

namespace plat::db {

namespace {

// Takes off one colon at most, so ":id" and "id" name the same parameter.
std::string_view BareName(std::string_view name) {
  if (!name.empty() && name.front() == ':') name.remove_prefix(1);
  return name;
}

}  // namespace

Params::Params(std::initializer_list<Param> params) {
  for (const Param& p : params) {
    if (p.Blob) {
      SetBlob(p.Name, *p.Blob);
    } else {
      Set(p.Name, p.Value);
    }
  }
}

// Replacing in place keeps names unique, which SetBlob relies on.
void Params::Set(std::string_view name, Variant value) {
  name = BareName(name);
  for (Param& p : items_) {
    if (SameName(p.Name, name)) {
      p.Value = std::move(value);
      p.Blob.reset();
      return;
    }
  }
  items_.push_back({std::string(name), std::move(value), nullptr});
}

void Params::SetBlob(std::string_view name, std::string bytes) {
  // Makes or clears the entry first, so the loop finds exactly one to move the bytes into.
  Set(name, Variant());
  for (Param& p : items_) {
    if (SameName(p.Name, BareName(name)))
      p.Blob = std::make_shared<const std::string>(std::move(bytes));
  }
}

const Variant* Params::Find(std::string_view name) const {
  const Param* p = FindParam(name);
  return p != nullptr && !p->Blob ? &p->Value : nullptr;
}

// The pointer leads into items_, so a later Set that adds a name may invalidate it.
const Params::Param* Params::FindParam(std::string_view name) const {
  name = BareName(name);
  for (const Param& p : items_) {
    if (SameName(p.Name, name)) return &p;
  }
  return nullptr;
}

// Closes here because a base destructor's virtual calls no longer reach this class's DoClose.
Query::~Query() {
  try {
    Close();
  } catch (...) {
    // Nothing to report to from a destructor.
  }
}

// Closes first, as the cursor must not outlive its connection.
void Query::SetConnection(Connection* connection) {
  Close();
  connection_ = connection;
}

void Query::SetSQL(std::string sql) {
  Close();
  sql_ = std::move(sql);
}

void Query::DoOpen() {
  if (connection_ == nullptr) throw EDatabaseError("Query " + Name() + " has no connection");
  // Opened on demand, and left open by DoClose.
  if (!connection_->Connected()) connection_->Open();
  cursor_ = connection_->OpenCursor(sql_, params_);
  SetFields(cursor_->Fields());
}

void Query::DoClose() {
  cursor_.reset();
}

const std::vector<Cell>* Query::Fetch(bool rewind) {
  return cursor_ ? cursor_->Fetch(rewind) : nullptr;
}

void Query::DecodeCell(int index) const {
  if (cursor_) cursor_->DecodeCell(index);
}

bool Query::ReadRaw(int index, std::vector<std::byte>& out) const {
  return cursor_ && cursor_->ReadRaw(index, out);
}

RawView Query::ViewRaw(int index) const {
  return cursor_ ? cursor_->ViewRaw(index) : RawView{};
}

void Query::ViewRaws(std::span<const int> indexes, std::span<RawView> out) const {
  if (cursor_)
    cursor_->ViewRaws(indexes, out);
  else
    DataSet::ViewRaws(indexes, out);
}

bool Query::ReadText(int index, std::string_view& out) const {
  return cursor_ && cursor_->ReadText(index, out);
}

}  // namespace plat::db
