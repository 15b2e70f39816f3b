#include "siteplans/reader_collection.h"

#include "platform/com/server.h"

namespace zv::siteplans {
namespace {

com::Object& Require(const ObjectPtr& o) {
  if (!o) throw automation::MakeError(automation::errors::kObjectNotSet);
  return *o;
}

}  // namespace

void ReaderCollection::Assign(std::string_view parameter, Variant value) {
  command_->Parameters()[parameter].Value(std::move(value));
}

void ReaderCollection::LoadThrough(const std::function<void()>& prepare,
                                   const std::function<void()>& loop, const Text& label) {
  auto body = [&] {
    // The contract's row loop over no recordset ends at once with an empty
    // list: the emptying that every loader does first.
    recordset_.reset();
    EntityCollection::ReadRows();
    prepare();
    OpenRecordset();
    loop();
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

void ReaderCollection::ReadEach(std::string_view reader, const TypedRead& typed) {
  ClearItems();
  // Every entry derives its connection string from the same key: one
  // registry read for the whole loop.
  core::ScopedConnStringMemo memo;
  for (;;) {
    bool eof = true;
    // Without a recordset, or with a closed one, the end test fails: stop
    // rather than read the same row again.
    if (!core::resume_next([&] { eof = Open().Eof(); }) || eof) break;
    ObjectPtr item;
    core::resume_next([&] { item = com::CreateObject(table().item_progid()); });
    core::resume_next([&] {
      com::Object& o = Require(item);
      if (!typed(o, recordset_)) com::CallMethod(o, reader, {Variant(recordset_)});
    });
    core::resume_next([&] {
      if (auto* b = dynamic_cast<core::BusinessObject*>(item.get())) {
        b->ConnKey(ConnKey());
      } else {
        com::PutProperty(Require(item), "ConnKey", Variant(ConnKey()));
      }
    });
    AppendItem(std::move(item));
    if (!core::resume_next([&] { Open().MoveNext(); })) break;
  }
}

ado::Recordset& ReaderCollection::Open() const {
  if (!recordset_) throw automation::MakeError(automation::errors::kObjectNotSet);
  return *recordset_;
}

}  // namespace zv::siteplans
