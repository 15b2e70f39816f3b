// What the people and site-access classes need beyond the core's contracts:
// a record whose Save goes through the class's own AddParameters and Load,
// and a collection with the core's row loop run by another row reader, with
// text-command loaders and searches whose caller values all go as parameters.
//
// The core's contract members are not virtual; these classes stand in for
// that (see OwnSaveRecord and ReadRowsWith). Objects are used by one thread
// at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/collection.h"
#include "core/entity.h"

namespace zv::people {

using automation::ObjectPtr;
using automation::Text;
using automation::Variant;

// The number of characters (Unicode code points) of a UTF-8 text: the size
// of a text parameter.
std::int32_t CharacterCount(const Text& text) noexcept;

// Whether a search keeps inactive records out: for "" and "0" only.
bool ActiveOnly(const Text& IncludeInactive) noexcept;
// "WHERE " and the conditions joined by "AND ", each followed by a blank;
// "" for no condition.
Text WhereClause(const std::vector<Text>& conditions);

// An input parameter of type adVarChar holding `value`, sized in characters.
ado::ParameterPtr TextParameter(ado::Command& cmd, const Text& name, const Text& value);

// The recordset object of an argument (error 13 for anything else).
ado::RecordsetPtr RecordsetArg(const Variant& v);

// An entity whose AddParameters and Load a class may replace: the dispatch
// members AddParameters, Load and Save and the contract's Save all go
// through the class's own.
class OwnSaveRecord : public core::EntityObject {
 public:
  virtual void AddParameters(ado::Command& cmd) { EntityObject::AddParameters(cmd); }
  virtual void Load(std::int32_t pKey) { EntityObject::Load(pKey); }
  // The contract's Save (reload through Load, or only the key stored), over
  // this class's AddParameters and Load. Failures report under the save label.
  std::int32_t Save(bool ReturnRecordset = true);

  // The class table with the contract's AddParameters, Load and Save taken out (the
  // members below stand in their places) and their procedures named for the
  // catalogue check, with `more_parameters` that the class's AddParameters
  // sends beyond its columns'.
  static core::EntitySpec OwnSave(core::EntitySpec spec,
                                  const std::vector<Text>& more_parameters = {});
  // The dispatch members AddParameters, Load and Save, in the contract's places.
  template <class T>
  static std::vector<core::ExtraMember> Members() {
    return {core::Method<T>("AddParameters",
                            [](T& o, std::span<Variant> args) {
                              o.AddParameters(CommandArg(core::RequiredArg(args, 0)));
                              return Variant();
                            })
                .After("Setup"),
            core::Method<T>("Load",
                            [](T& o, std::span<Variant> args) {
                              o.Load(automation::ToLong(core::RequiredArg(args, 0)));
                              return Variant();
                            })
                .After("Delete"),
            core::Method<T>("Save", [](T& o, std::span<Variant> args) {
              const Variant& r = core::Arg(args, 0);
              return Variant(o.Save(r.IsMissing() ? true : automation::ToBoolean(r)));
            }).After("Load")};
  }

 protected:
  explicit OwnSaveRecord(const core::EntityTable& table) : EntityObject(table) {}
  // The command object of an argument (error 13 for anything else).
  static ado::Command& CommandArg(const Variant& v);
};

class PeopleCollection : public core::EntityCollection {
 protected:
  explicit PeopleCollection(const core::CollectionTable& table) : EntityCollection(table) {}

  // The contract's row loop, each new item read by `read` when it is a T (else
  // by its late-bound member `reader`).
  template <class T>
  void ReadRowsWith(std::string_view reader, void (T::*read)(const ado::RecordsetPtr&)) {
    ReadEach(reader, [read](com::Object& item, const ado::RecordsetPtr& rs) {
      auto* typed = dynamic_cast<T*>(&item);
      if (typed != nullptr) (typed->*read)(rs);
      return typed != nullptr;
    });
  }
  // A loader without a handler: a new empty list, the stored procedure with
  // each value assigned by name to the parameter it declares, the rows read
  // by `loop`, recordset and command released.
  void LoadProcedure(const Text& procedure, const std::vector<std::pair<Text, Variant>>& values,
                     const std::function<void()>& loop);
  // The same for a text command whose "?" markers take `parameters` as text
  // parameters, in order, the rows read by the contract's ReadRows.
  void LoadText(const Text& sql, const std::vector<Text>& parameters);
  // An XML search over a text command whose markers take `parameters`.
  Text SearchText(const Text& sql, const std::vector<Text>& parameters);
  // A new text command (adCmdText) with `text` in the command field, connected
  // through ConnString (with its fallback to the key "default").
  void PrepareText(const Text& text);

 private:
  using TypedRead = std::function<bool(com::Object&, const ado::RecordsetPtr&)>;
  void ReadEach(std::string_view reader, const TypedRead& typed);
  static void AppendText(ado::Command& cmd, const std::vector<Text>& parameters);
};

}  // namespace zv::people
