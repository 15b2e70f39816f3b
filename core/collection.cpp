#include "core/collection.h"

#include <stdexcept>
#include <typeinfo>

#include "core/entity.h"
#include "platform/automation/conversions.h"
#include "platform/com/server.h"

namespace zv::core {
namespace {

using com::MemberKind;

EntityCollection& Self(com::Object& o) {
  return static_cast<EntityCollection&>(o);
}

std::string Entities(const std::string& class_name) {
  return !class_name.empty() && class_name[0] == 'c' ? class_name.substr(1) : class_name;
}

com::Object& Require(const ObjectPtr& item) {
  if (!item) throw automation::MakeError(automation::errors::kObjectNotSet);
  return *item;
}

// A loader checks the entry itself, in RunLoad (inside its handler when it
// has one).
ExtraMember LoaderMember(const Loader& l) {
  ExtraMember m{{l.name, MemberKind::Method, kAutoDispid,
                 [l](com::Object& o, std::span<Variant> args) {
                   Self(o).RunLoader(l, args);
                   return Variant();
                 },
                 false, true}};
  return l.after.empty() ? m : m.After(l.after);
}

}  // namespace

namespace loader {
Loader Load() {
  Loader l;
  l.name = "Load";
  return l;
}
Loader ByKey(const std::string& column) {
  Loader l;
  l.name = "LoadBy" + column;
  l.args = {{"@pKey", ColumnType::Long}};
  return l;
}
Loader By(std::string name, std::vector<LoaderArg> args) {
  Loader l;
  l.name = std::move(name);
  l.args = std::move(args);
  return l;
}
}  // namespace loader

// ---------------------------------------------------------------------------
// CollectionTable

CollectionTable::CollectionTable(CollectionSpec spec, const std::vector<ExtraMember>& extras,
                                 com::ClassFactory* factory)
    : spec_(std::move(spec)),
      entities_(Entities(spec_.class_name)),
      item_progid_(ProgId(spec_.item_class)),
      info_("", "", {}) {
  info_ = BuildInfo(extras);
  RegisterClass({spec_.class_name, factory, [this] { return ProcedureUses(); }, {}, {}});
}

const Loader& CollectionTable::FindLoader(std::string_view name) const {
  for (const Loader& l : spec_.loaders) {
    if (l.name == name) return l;
  }
  throw automation::MakeError(automation::errors::kObjectDoesNotSupport, name);
}

std::string CollectionTable::ProcedureOf(const Loader& l) const {
  return l.procedure.empty() ? "Q5_" + entities_ + l.name : l.procedure;
}

std::string CollectionTable::LabelOf(const Loader& l) const {
  if (!l.label.empty()) return l.label;
  return l.name == "Load" ? entities_ + ".Load" : std::string();
}

std::vector<ProcedureUse> CollectionTable::ProcedureUses() const {
  const ClassEntry* item = FindClass(item_progid_);
  std::vector<ProcedureUse> uses;
  for (const Loader& l : spec_.loaders) {
    std::vector<Text> columns;
    if (item && item->reader_fields) columns = item->reader_fields(l.reader);
    ProcedureUse use{ProcedureOf(l), {}, columns, false};
    for (const LoaderArg& a : l.args) use.parameters.push_back(a.parameter);
    uses.push_back(std::move(use));
  }
  uses.insert(uses.end(), spec_.own_procedures.begin(), spec_.own_procedures.end());
  return uses;
}

com::ClassInfo CollectionTable::BuildInfo(const std::vector<ExtraMember>& extras) const {
  std::vector<ExtraMember> loaders;
  for (const Loader& l : spec_.loaders) loaders.push_back(LoaderMember(l));
  MemberTable table;
  table.Add(EntityCollection::ListMembers(*this), spec_.without);
  table.AddExtras(loaders, true);
  table.AddExtras(extras, true);
  table.Add(EntityCollection::TailMembers(*this), spec_.without);
  for (const MemberMove& move : spec_.moves) table.Move(move);
  table.AddExtras(loaders, false);
  table.AddExtras(extras, false);
  return com::ClassInfo(spec_.class_name, "_" + spec_.class_name, table.Finish());
}

// ---------------------------------------------------------------------------
// EntityCollection

EntityCollection::EntityCollection(const CollectionTable& table)
    : BusinessObject(table.spec().keeps_command), table_(table) {}

void EntityCollection::RunLoader(const Loader& l, std::span<Variant> args) {
  // A required argument left out fails the call itself, before any step
  // runs: the list stays as it was and no handler reports it.
  for (std::size_t i = 0; i < l.args.size(); ++i) RequiredArg(args, i);
  RunLoad(
      table_.LabelOf(l),
      [&] {
        PrepareCommand(table_.ProcedureOf(l));
        for (std::size_t i = 0; i < l.args.size(); ++i) {
          const LoaderArg& a = l.args[i];
          const Variant& given = args[i];
          Variant value = a.type ? CoerceTo(*a.type, given) : given;
          if (!a.created) {
            command_->Parameters()[a.parameter].Value(std::move(value));
          } else if (value.holds<Text>()) {
            command_->Parameters().Append(TextParameter(*command_, a.parameter, value.as<Text>()));
          } else {
            command_->Parameters().Append(command_->CreateParameter(
                a.parameter, ado::adInteger, ado::adParamInput, 0, std::move(value)));
          }
        }
      },
      l.reader);
}

void EntityCollection::RunLoad(const Text& label, const std::function<void()>& prepare,
                               std::string_view reader) {
  auto body = [&] {
    // Before the list empties: a refused load leaves it as it was.
    RequireEntry();
    list_.Clear();
    prepare();
    // Nothing but the loop below reads this recordset, and nothing it calls
    // sees the recordset unless ReadAll made it the client-side one first:
    // the rows may go from the server into the items one by one.
    OpenRecordsetToRead();
    if (std::exception_ptr failed = ReadItems(reader)) {
      // The rows failed part way: as when the open fails on them, no item
      // stays, the recordset is left closed, and the failure is the load's.
      list_.Clear();
      resume_next([&] { recordset_->Close(); });
      std::rethrow_exception(failed);
    }
    EndOperation();
  };
  if (label.empty()) {
    body();
    return;
  }
  try {
    body();
  } catch (...) {
    Fail(label);
  }
}

std::exception_ptr EntityCollection::ReadItems(std::string_view reader) {
  list_.Clear();
  std::exception_ptr failed;
  // Whether the rows were all read before a row went to a reader other than
  // this library's own.
  bool all_read = false;
  // Every item derives its connection string from the same key: the
  // registry is read once for the whole loop, and the items share the one
  // string it gave.
  ScopedConnStringMemo memo;
  ConnStringPtr derived;
  // The table of the last item found to be an entity, with the reader and
  // the fields that it takes in this recordset: the items of one load are of
  // one class, so the cast, the reader and the fields are worked out once.
  const EntityTable* mapped = nullptr;
  int mapped_reader = -1;
  std::vector<int> fields;
  const std::type_info* entity_class = nullptr;
  for (;;) {
    bool eof = true;
    // Without a recordset, or with a closed one, the end test fails: stop
    // rather than read the same row again.
    if (!resume_next([&] { eof = Open().Eof(); }) || eof) {
      break;
    }
    ObjectPtr item;
    resume_next([&] { item = com::CreateObject(table_.item_progid()); });
    EntityObject* entity = nullptr;
    if (com::Object* object = item.get(); object != nullptr) {
      if (&typeid(*object) == entity_class) {
        entity = static_cast<EntityObject*>(object);
      } else if ((entity = dynamic_cast<EntityObject*>(object)) != nullptr) {
        entity_class = &typeid(*object);
      }
    }
    resume_next([&] {
      if (entity != nullptr && &entity->table() != mapped) {
        mapped = &entity->table();
        mapped_reader = mapped->FindReader(reader);
        if (mapped_reader >= 0) {
          const std::span<const int> cached =
              mapped->CachedFields(*recordset_, static_cast<std::size_t>(mapped_reader));
          fields.assign(cached.begin(), cached.end());
        }
      }
      if (entity == nullptr || mapped_reader < 0) {
        const std::string member = reader.empty() ? "ReadRow" : std::string(reader);
        com::Object& target = Require(item);
        if (!all_read) {
          // Another reader may look at the recordset as a whole.
          all_read = true;
          try {
            Open().ReadAll();
          } catch (...) {
            failed = std::current_exception();
            throw;
          }
        }
        com::CallMethod(target, member, {Variant(recordset_)});
        return;
      }
      // An item made here, now: no entry to check.
      entity->CopyRow(*recordset_, fields, static_cast<std::size_t>(mapped_reader));
    });
    if (failed) break;
    resume_next([&] {
      if (entity != nullptr) {
        if (!derived) derived = SharedConnString(conn_key_);
        entity->AdoptConnKey(conn_key_, derived);
      } else {
        com::PutProperty(Require(item), "ConnKey", Variant(conn_key_));
      }
    });
    list_.Add(Variant(std::move(item)));
    try {
      Open().MoveNext();
    } catch (...) {
      if (recordset_ && recordset_->ReadFailed()) failed = std::current_exception();
      break;
    }
  }
  return failed;
}

ado::Recordset& EntityCollection::Open() const {
  if (!recordset_) throw automation::MakeError(automation::errors::kObjectNotSet);
  return *recordset_;
}

Text EntityCollection::XmlSearch(ado::CommandTypeEnum type, const Text& command_text,
                                 const std::function<void(ado::Command&)>& assign) {
  RequireEntry();
  list_.Clear();
  return BusinessObject::XmlSearch(type, command_text, assign);
}

Text EntityCollection::XmlSearch(ado::CommandTypeEnum type, const std::function<Text()>& batch,
                                 const std::function<void(ado::Command&)>& assign) {
  RequireEntry();
  list_.Clear();
  return BusinessObject::XmlSearch(type, batch(), assign);
}

// The late-bound call checked the entry of these members, which reach the
// list and the row loop unchecked.
std::vector<com::Member> EntityCollection::ListMembers(const CollectionTable& table) {
  bool is_default = table.spec().item_is_default;
  return {
      {"Item", MemberKind::PropertyGet, is_default ? com::DISPID_VALUE : kAutoDispid,
       [](com::Object& o, std::span<Variant> args) { return Self(o).list_.Item(Arg(args, 0)); }},
      {"Remove", MemberKind::Method, kAutoDispid,
       [](com::Object& o, std::span<Variant> args) {
         Self(o).list_.Remove(Arg(args, 0));
         return Variant();
       }},
      {"Count", MemberKind::PropertyGet, kAutoDispid,
       [](com::Object& o, std::span<Variant>) { return Variant(Self(o).list_.Count()); }},
  };
}

std::vector<com::Member> EntityCollection::TailMembers(const CollectionTable& table) {
  bool is_default = table.spec().item_is_default;
  // Without the default member NewEnum is an ordinary read-only property.
  std::vector<com::Member> members = {
      {"NewEnum", MemberKind::PropertyGet, is_default ? com::DISPID_NEWENUM : kAutoDispid,
       [](com::Object& o, std::span<Variant>) { return Variant(Self(o).list_.NewEnum()); },
       is_default},
      {"ReadRows", MemberKind::Method, kAutoDispid,
       [](com::Object& o, std::span<Variant>) {
         Self(o).ReadItems("");
         return Variant();
       }},
  };
  for (const RowLoop& loop : table.spec().row_loops) {
    members.push_back({loop.name, MemberKind::Method, kAutoDispid,
                       [reader = loop.reader](com::Object& o, std::span<Variant>) {
                         Self(o).ReadItems(reader);
                         return Variant();
                       }});
  }
  for (com::Member& m : ConnectionMembers()) members.push_back(std::move(m));
  return members;
}

}  // namespace zv::core
