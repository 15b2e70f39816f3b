// A collection whose rows are read by a reader of the entry's own class (the
// plan's ReadRowProperty, the item's ReadRowChecked) instead of the entity
// contract's ReadRow, and the loader steps that run around such a row loop.
// The loops keep every rule of the contract's ReadRows: a new empty list, one
// new object per row created by the collection's item ProgID, the
// collection's ConnKey given to each after its row was read, every failing
// step skipped, and the loop ended by a failing end test or move.
//
// A collection is used by one thread at a time, like every business object.
#pragma once

#include <functional>
#include <string_view>

#include "core/collection.h"

namespace zv::siteplans {

using automation::ObjectPtr;
using automation::Text;
using automation::Variant;

class ReaderCollection : public core::EntityCollection {
 protected:
  explicit ReaderCollection(const core::CollectionTable& table) : EntityCollection(table) {}

  // Replaces the entries by one object per row of the recordset field, each
  // read by `read` when the created object is a T, else by its late-bound
  // member `reader`. Leaves the recordset at its end (or where a move failed).
  template <class T>
  void ReadRowsWith(std::string_view reader, void (T::*read)(const ado::RecordsetPtr&)) {
    ReadEach(reader, [read](com::Object& item, const ado::RecordsetPtr& rs) {
      auto* typed = dynamic_cast<T*>(&item);
      if (typed != nullptr) (typed->*read)(rs);
      return typed != nullptr;
    });
  }

  // A loader: a new empty list, `prepare` leaving a command in the command
  // field, a client-side forward-only read-only recordset opened on it,
  // `loop` reading its rows, the recordset closed and both fields released.
  // With a label a failure is reported under it (event log, SetAbort, error
  // 0x800403E9); without one it reaches the caller as raised. Either way the
  // list has been emptied and the fields keep what the failure left.
  void LoadThrough(const std::function<void()>& prepare, const std::function<void()>& loop,
                   const Text& label = "");

  // The one-statement steps of `prepare`: a stored-procedure command, and a
  // value assigned to one of its parameters by name (the procedure's
  // declaration decides which exist).
  void Procedure(const Text& procedure) { PrepareCommand(procedure); }
  void Assign(std::string_view parameter, Variant value);

 private:
  using TypedRead = std::function<bool(com::Object&, const ado::RecordsetPtr&)>;
  void ReadEach(std::string_view reader, const TypedRead& typed);
  // The recordset field; error 91 when there is none.
  ado::Recordset& Open() const;
};

}  // namespace zv::siteplans
