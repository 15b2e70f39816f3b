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

// Size of the pieces an XML search reads from its stream.
constexpr std::int32_t kXmlChunk = 131072;

ExtraMember LoaderMember(const Loader& l) {
  return {{l.name, MemberKind::Method, kAutoDispid,
           [l](com::Object& o, std::span<Variant> args) {
             Self(o).RunLoader(l, args);
             return Variant();
           }},
          l.after};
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

CollectionTable::CollectionTable(CollectionSpec spec, std::vector<ExtraMember> extras,
                                 com::ClassFactory* factory)
    : spec_(std::move(spec)),
      entities_(Entities(spec_.class_name)),
      item_progid_(ProgId(spec_.item_class)),
      info_("", "", {}) {
  info_ = BuildInfo(extras);
  RegisterClass({spec_.class_name, factory, [this] { return ProcedureUses(); }, {}});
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
  std::vector<Text> columns;
  if (const ClassEntry* item = FindClass(item_progid_); item && item->read_fields) {
    columns = item->read_fields();
  }
  std::vector<ProcedureUse> uses;
  for (const Loader& l : spec_.loaders) {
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
  table.Add(EntityCollection::ListMembers(*this));
  table.AddExtras(loaders, true);
  table.AddExtras(extras, true);
  table.Add(EntityCollection::TailMembers(*this));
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
  auto body = [&] {
    list_.Clear();
    PrepareCommand(table_.ProcedureOf(l));
    for (std::size_t i = 0; i < l.args.size(); ++i) {
      command_->Parameters()[l.args[i].parameter].Value(
          CoerceTo(l.args[i].type, RequiredArg(args, i)));
    }
    OpenRecordset();
    ReadRows();
    EndOperation();
  };
  const std::string label = table_.LabelOf(l);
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

void EntityCollection::ReadRows() {
  list_.Clear();
  // Every item derives its connection string from the same key: read the
  // registry once for the whole loop.
  ScopedConnStringMemo memo;
  const EntityTable* mapped = nullptr;
  std::vector<int> fields;
  // The class of the last item found to be an entity: the items of one load
  // are of one class, so the cast is worked out once.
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
      if (entity == nullptr) {
        com::CallMethod(Require(item), "ReadRow", {Variant(recordset_)});
        return;
      }
      if (&entity->table() != mapped) {
        mapped = &entity->table();
        fields = mapped->ResolveFields(*recordset_);
      }
      entity->ReadRow(*recordset_, fields);
    });
    resume_next([&] {
      if (entity != nullptr) {
        entity->ConnKey(ConnKey());
      } else {
        com::PutProperty(Require(item), "ConnKey", Variant(ConnKey()));
      }
    });
    list_.Add(Variant(std::move(item)));
    if (!resume_next([&] { Open().MoveNext(); })) break;
  }
}

ado::Recordset& EntityCollection::Open() const {
  if (!recordset_) throw automation::MakeError(automation::errors::kObjectNotSet);
  return *recordset_;
}

Text EntityCollection::XmlSearch(ado::CommandTypeEnum type, const Text& command_text,
                                 const std::function<void(ado::Command&)>& assign) {
  list_.Clear();
  const Text& connection = ConnString();
  command_ = std::make_shared<ado::Command>();
  command_->ActiveConnection(connection);
  command_->CommandType(type);
  command_->CommandText(command_text);
  if (assign) assign(*command_);
  auto stream = std::make_shared<ado::Stream>();
  command_->Properties()["Output Stream"].Value(Variant(stream));
  stream->Open(Variant::Missing(), ado::adModeUnknown, ado::adOpenStreamUnspecified, "", "");
  command_->Execute(ado::adExecuteStream);
  Text text;
  while (!stream->EOS()) text += stream->ReadText(kXmlChunk);
  stream->Close();
  EndCommand();
  return "<xml>" + text + "</xml>";
}

std::vector<com::Member> EntityCollection::ListMembers(const CollectionTable& table) {
  bool is_default = table.spec().item_is_default;
  return {
      {"Item", MemberKind::PropertyGet, is_default ? com::DISPID_VALUE : kAutoDispid,
       [](com::Object& o, std::span<Variant> args) { return Self(o).Item(Arg(args, 0)); }},
      {"Remove", MemberKind::Method, kAutoDispid,
       [](com::Object& o, std::span<Variant> args) {
         Self(o).Remove(Arg(args, 0));
         return Variant();
       }},
      {"Count", MemberKind::PropertyGet, kAutoDispid,
       [](com::Object& o, std::span<Variant>) { return Variant(Self(o).Count()); }},
  };
}

std::vector<com::Member> EntityCollection::TailMembers(const CollectionTable& table) {
  bool is_default = table.spec().item_is_default;
  std::vector<com::Member> members = {
      {"NewEnum", is_default ? MemberKind::PropertyGet : MemberKind::Method,
       is_default ? com::DISPID_NEWENUM : kAutoDispid,
       [](com::Object& o, std::span<Variant>) { return Variant(Self(o).NewEnum()); }, is_default},
      {"ReadRows", MemberKind::Method, kAutoDispid,
       [](com::Object& o, std::span<Variant>) {
         Self(o).ReadRows();
         return Variant();
       }},
  };
  for (com::Member& m : ConnectionMembers()) members.push_back(std::move(m));
  return members;
}

}  // namespace zv::core
