// The collection contract: the records that one procedure or search returns,
// as entity objects in row order, with positional Item, Remove, Count and
// enumeration. A collection class is declared by a CollectionSpec (its item
// class, a table of loaders, each naming the item's row reader its rows go
// through, and the row loops over the item's other readers), from which the
// shared implementation here derives Load, the LoadBy... loaders, ReadRows
// and the other row loops, ConnKey, ConnString, the ObjectControl members and
// the dispatch table; XmlSearch and RunLoad serve the searches and loaders
// that a class writes by hand.
//
// A collection object is used by one thread at a time; its spec is shared
// read-only by every instance. One activated in an activity takes work only on
// that activity's thread while the activity lasts: its typed members and every
// member of its table refuse it elsewhere or later, before anything runs (see
// core/business_object.h). The items its loads make are made on that thread,
// in the activity current there.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/business_object.h"
#include "core/classes.h"
#include "core/columns.h"
#include "platform/com/collection.h"

namespace zv::core {

// One argument of a loader: the parameter it goes to and the type it is sent
// as (none: the caller's value unchanged). It is assigned by name to the
// parameter the procedure declares, or, when `created`, created and appended
// (a text as adVarChar sized in characters, a number as adInteger).
struct LoaderArg {
  std::string parameter{};
  std::optional<ColumnType> type = ColumnType::Long;
  bool created = false;
};

struct Loader {
  std::string name{};       // "Load", "LoadByName", "LoadByfkClientID"
  std::string procedure{};  // "" for "Q5_<Entities>" + name
  std::vector<LoaderArg> args{};
  // The error label of a loader with a handler; "" for none (the raw error
  // reaches the caller, unlogged).
  std::string label{};
  std::string after{};  // place in the dispatch order; "" for the loaders' place
  // The row reader of the item class that takes the rows; "" for ReadRow.
  std::string reader{};

  Loader Procedure(std::string p) const {
    Loader l = *this;
    l.procedure = std::move(p);
    return l;
  }
  Loader Label(std::string text) const {
    Loader l = *this;
    l.label = std::move(text);
    return l;
  }
  Loader After(std::string member) const {
    Loader l = *this;
    l.after = std::move(member);
    return l;
  }
  Loader Reader(std::string name) const {
    Loader l = *this;
    l.reader = std::move(name);
    return l;
  }
};

// A row loop beside ReadRows: `name` turns the rows of the open recordset
// into items as ReadRows does, each read by the item's reader `reader`. The
// loops follow ReadRows in the dispatch order.
struct RowLoop {
  std::string name{};    // "ReadRowsChecked"
  std::string reader{};  // "ReadRowChecked"
};

namespace loader {
// Load: the whole table, with the handler "<Entities>.Load".
Loader Load();
// LoadByfk<Column>(key): "@pKey" as a 32-bit integer.
Loader ByKey(const std::string& column);
// A loader whose arguments go to parameters named after them.
Loader By(std::string name, std::vector<LoaderArg> args);
}  // namespace loader

struct CollectionSpec {
  std::string class_name{};  // "cClients"
  std::string item_class{};  // "cClient"
  std::vector<Loader> loaders{};
  std::vector<RowLoop> row_loops{};
  // Item is the default member (DISPID 0) and NewEnum the hidden enumerator
  // (DISPID -4); a class may have them as ordinary members.
  bool item_is_default = true;
  // Generated members the class does not have, and those that stand
  // elsewhere than the contract puts them (as in EntitySpec).
  std::vector<MemberRef> without{};
  std::vector<MemberMove> moves{};
  bool keeps_command = false;
  std::vector<ProcedureUse> own_procedures{};
};

class CollectionTable {
 public:
  CollectionTable(CollectionSpec spec, const std::vector<ExtraMember>& extras,
                  com::ClassFactory* factory);
  CollectionTable(const CollectionTable&) = delete;
  CollectionTable& operator=(const CollectionTable&) = delete;

  const CollectionSpec& spec() const noexcept { return spec_; }
  const std::string& entities() const noexcept { return entities_; }
  const std::string& item_progid() const noexcept { return item_progid_; }
  const com::ClassInfo& info() const noexcept { return info_; }
  const Loader& FindLoader(std::string_view name) const;
  std::string ProcedureOf(const Loader& l) const;
  std::string LabelOf(const Loader& l) const;
  std::vector<ProcedureUse> ProcedureUses() const;

 private:
  com::ClassInfo BuildInfo(const std::vector<ExtraMember>& extras) const;
  CollectionSpec spec_;
  std::string entities_;
  std::string item_progid_;
  com::ClassInfo info_;
};

template <class T>
class CollectionClass final : public CollectionTable {
 public:
  CollectionClass(CollectionSpec spec, std::vector<ExtraMember> extras = {})
      : CollectionTable(std::move(spec), std::move(extras), &factory_) {}

 private:
  com::DefaultFactory<T> factory_;
};

class EntityCollection : public BusinessObject {
 public:
  // The item at a position from 1, itself: error 9 outside 1..Count, error 5
  // for text (items carry no keys). The reference lives until the next load.
  const Variant& Item(const Variant& index) const {
    RequireEntry();
    return list_.Item(index);
  }
  // The same as an object (error 91 for an entry whose object was not created).
  ObjectPtr ItemObject(std::int32_t position) const {
    RequireEntry();
    return list_.ItemObject(Variant(position));
  }
  // Takes the item out; the ones behind move up. Errors as Item.
  void Remove(const Variant& index) {
    RequireEntry();
    list_.Remove(index);
  }
  std::int32_t Count() const {
    RequireEntry();
    return list_.Count();
  }
  // An enumerator over the items in list order.
  ObjectPtr NewEnum() const {
    RequireEntry();
    return list_.NewEnum();
  }
  const com::Collection& items() const {
    RequireEntry();
    return list_;
  }

  // The loader "Load" (with its handler).
  void Load() { RunLoader(table_.FindLoader("Load"), {}); }
  // Runs a loader of the table with the caller's arguments: a new empty list,
  // the procedure with each argument assigned by name, the rows read.
  void RunLoader(const Loader& loader, std::span<Variant> args);
  void RunLoader(std::string_view name, std::vector<Variant> args) {
    RunLoader(table_.FindLoader(name), args);
  }
  // Turns the rows of the open recordset into items, one per row, created by
  // ProgID, each read by the item's ReadRow (or the reader named; an item
  // that is no entity of this library is called late-bound). Skips what
  // fails; ends when the end test or the move fails.
  void ReadRows() { ReadRowsWith(""); }
  void ReadRowsWith(std::string_view reader) {
    RequireEntry();
    ReadItems(reader);
  }

  const CollectionTable& table() const noexcept { return table_; }
  const com::ClassInfo& GetClassInfo() const override { return table_.info(); }

  static std::vector<com::Member> ListMembers(const CollectionTable& table);
  static std::vector<com::Member> TailMembers(const CollectionTable& table);

 protected:
  explicit EntityCollection(const CollectionTable& table);

  // Replaces the list by a new empty one.
  void ClearItems() { list_.Clear(); }

  // A loader of the class's own: a new empty list, `prepare` leaving a
  // command in the command field, a client-side forward-only read-only
  // recordset opened on it, its rows read through the item's `reader` ("" for
  // ReadRow), the recordset closed and both fields released. With a label a
  // failure is reported under it; without one it reaches the caller as raised.
  void RunLoad(const Text& label, const std::function<void()>& prepare,
               std::string_view reader = "");

  // Answers a search as "<xml>" + the command's FOR XML text + "</xml>",
  // leaving the list empty. `assign` sets a procedure's parameters by name.
  // The list is emptied first, before `batch` builds the text, so a search
  // that refuses its criteria leaves the list empty too.
  Text XmlSearch(ado::CommandTypeEnum type, const Text& command_text,
                 const std::function<void(ado::Command&)>& assign = {});
  Text XmlSearch(ado::CommandTypeEnum type, const std::function<Text()>& batch,
                 const std::function<void(ado::Command&)>& assign = {});

 private:
  // The recordset field; error 91 when there is none.
  ado::Recordset& Open() const;
  // ReadRowsWith's loop, without the entry check. Answers the error that
  // ended the reading of the rows themselves (which a loader raises as its
  // open would have), else null.
  std::exception_ptr ReadItems(std::string_view reader);

  const CollectionTable& table_;
  com::Collection list_;
};

}  // namespace zv::core
