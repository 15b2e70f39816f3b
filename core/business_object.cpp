#include "core/business_object.h"

#include <array>

namespace zv::core {
namespace {

// Size of the pieces an XML search reads from its stream.
constexpr std::int32_t kXmlChunk = 131072;

// A few objects, each held by nothing else; never allocates.
template <class T>
class SpareStack {
 public:
  bool Push(std::shared_ptr<T>&& item) noexcept {
    if (size_ == items_.size()) return false;
    items_[size_++] = std::move(item);
    return true;
  }
  std::shared_ptr<T> Pop() noexcept { return size_ == 0 ? nullptr : std::move(items_[--size_]); }

 private:
  std::array<std::shared_ptr<T>, 4> items_;
  std::size_t size_ = 0;
};

// The commands and recordsets that operations of this thread left when they
// ended normally and that no one else holds, for the next operations to make
// new again: a command cleared, a recordset closed. The fields show what the
// contract says (a new object per operation, null afterwards), and an object
// that anyone else still holds is never used again.
struct SparePool {
  ~SparePool();
  SpareStack<ado::Command> commands;
  SpareStack<ado::Recordset> recordsets;
};

// Plain values, so that they can be read at any time in the thread's life,
// also by an operation that ends after the pool is gone (at the thread's or
// the process's end).
thread_local SparePool* current_pool = nullptr;
thread_local bool pool_gone = false;

SparePool::~SparePool() {
  current_pool = nullptr;
  pool_gone = true;
}

// The thread's pool; null once it is gone.
SparePool* Pool() noexcept {
  if (current_pool == nullptr && !pool_gone) {
    thread_local SparePool pool;
    current_pool = &pool;
  }
  return current_pool;
}

}  // namespace

std::int32_t CharacterCount(const Text& text) noexcept {
  std::int32_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

ado::ParameterPtr TextParameter(ado::Command& cmd, const Text& name, const Text& value) {
  return cmd.CreateParameter(name, ado::adVarChar, ado::adParamInput, CharacterCount(value),
                             Variant(value));
}

const Text& BusinessObject::Connection() {
  if (!conn_string_ || conn_string_->empty()) {
    if (conn_key_.empty()) conn_key_ = kDefaultConnKey;
    conn_string_ = SharedConnString(conn_key_);
  }
  return *conn_string_;
}

void BusinessObject::ObjectControl_Activate() {
  context_ = complus::GetObjectContext();
  if (!context_) throw automation::MakeError(automation::errors::kObjectNotSet);
  BindActivity(context_.get());
}

void BusinessObject::ObjectControl_Deactivate() {
  BindActivity(nullptr);
  context_.reset();
  resume_next([&] { command_.reset(); });
  resume_next([&] { recordset_.reset(); });
}

void BusinessObject::PrepareCommand(const Text& text, ado::CommandTypeEnum type) {
  // Work asked of an object of an activity from another thread would escape
  // the activity's transaction, or wait on the activity's own lock; once the
  // activity has ended, it would be done outside its transaction.
  RequireEntry();
  const Text& connection = Connection();
  // The command field's own command (a class that keeps its command) serves
  // when no one else holds it, else a spare; the previous command leaves the
  // field either way.
  ado::CommandPtr reused;
  if (command_ && command_.use_count() == 1) {
    reused = std::move(command_);
  } else if (SparePool* pool = Pool()) {
    reused = pool->commands.Pop();
  }
  if (reused) {
    reused->Clear();
    command_ = std::move(reused);
  } else {
    command_ = std::make_shared<ado::Command>();
  }
  command_->ActiveConnection(connection);
  command_->CommandType(type);
  command_->CommandText(text);
}

Text BusinessObject::XmlSearch(ado::CommandTypeEnum type, const Text& command_text,
                               const std::function<void(ado::Command&)>& assign) {
  PrepareCommand(command_text, type);
  if (assign) assign(*command_);
  auto stream = std::make_shared<ado::Stream>();
  command_->Properties()["Output Stream"].Value(Variant(stream));
  stream->Open(Variant::Missing(), ado::adModeUnknown, ado::adOpenStreamUnspecified, "", "");
  command_->Execute(ado::adExecuteStream);
  // Made once, in its final size: the chunks go straight after the tag.
  Text text = "<xml>";
  text.reserve(text.size() + static_cast<std::size_t>(stream->Size()) + 6);
  while (!stream->EOS()) text += stream->ReadText(kXmlChunk);
  stream->Close();
  EndCommand();
  text += "</xml>";
  return text;
}

void BusinessObject::TakeRecordset() {
  // A closed recordset that only this object holds is as good as a new one,
  // and opened again on the same statement's rows it keeps its fields.
  ado::RecordsetPtr reused;
  if (recordset_ && recordset_.use_count() == 1 && recordset_->State() == ado::adStateClosed) {
    reused = std::move(recordset_);
  } else if (SparePool* pool = Pool()) {
    reused = pool->recordsets.Pop();
  }
  recordset_ = reused ? std::move(reused) : std::make_shared<ado::Recordset>();
  recordset_->CursorLocation(ado::adUseClient);
}

void BusinessObject::OpenRecordset() {
  TakeRecordset();
  recordset_->Open(command_, Variant::Missing(), ado::adOpenForwardOnly, ado::adLockReadOnly,
                   ado::adOptionUnspecified);
}

void BusinessObject::OpenRecordsetToRead() {
  TakeRecordset();
  recordset_->OpenToRead(command_, ado::adOptionUnspecified);
}

void BusinessObject::EndOperation() {
  recordset_->Close();
  SparePool* pool = Pool();
  if (pool && recordset_.use_count() == 1) pool->recordsets.Push(std::move(recordset_));
  recordset_.reset();
  EndCommand();
}

void BusinessObject::EndCommand() {
  if (keeps_command_) return;
  SparePool* pool = Pool();
  if (pool && command_.use_count() == 1) {
    command_->Clear();  // a spare holds no parameter, property or stream
    pool->commands.Push(std::move(command_));
  }
  command_.reset();
}

std::vector<com::Member> BusinessObject::ConnectionMembers() {
  using com::MemberKind;
  auto self = [](com::Object& o) -> BusinessObject& { return static_cast<BusinessObject&>(o); };
  // The late-bound call checked the entry.
  return {
      {"ConnKey", MemberKind::PropertyGet, kAutoDispid,
       [self](com::Object& o, std::span<Variant>) { return Variant(self(o).conn_key_); }},
      {"ConnKey", MemberKind::PropertyPut, kAutoDispid,
       [self](com::Object& o, std::span<Variant> args) {
         self(o).SetConnKey(automation::ToText(PutValue(args)));
         return Variant();
       }},
      {"ConnString", MemberKind::PropertyGet, kAutoDispid,
       [self](com::Object& o, std::span<Variant>) { return Variant(self(o).Connection()); }},
      {"ConnString", MemberKind::PropertyPut, kAutoDispid,
       [self](com::Object& o, std::span<Variant> args) {
         self(o).SetConnString(automation::ToText(PutValue(args)));
         return Variant();
       }},
  };
}

}  // namespace zv::core
