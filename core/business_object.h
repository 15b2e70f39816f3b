// What entity and collection classes share: the object context, the command
// and recordset of the running operation, the connection key and string, the
// ObjectControl members, and the command builder.
//
// A business object belongs to the caller that created it and is used by one
// thread at a time; it holds no state shared with other objects. One activated
// in an activity belongs to that activity: every entry into it, late-bound
// (com::Invoke) or through the typed members here and in the entity and
// collection contracts, is refused with kWrongThread before anything runs when
// it comes from a thread other than the activity's, or after the activity has
// ended, on whatever thread (see complus::ObjectContext::RequireItsThread). A
// member with an error handler reports the refusal through it, as any other
// failure; any other member raises it. Either way an activity that goes on is
// doomed, since work was asked of it from outside.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/dispatch.h"
#include "core/modtavrin.h"
#include "platform/ado/ado.h"
#include "platform/com/object.h"
#include "platform/complus/context.h"

namespace zv::core {

// The number of characters (Unicode code points) of a UTF-8 text: the size
// that a text parameter created by hand is given.
std::int32_t CharacterCount(const Text& text) noexcept;
// An input parameter of type adVarChar holding `value`, sized in characters,
// created on cmd (not appended).
ado::ParameterPtr TextParameter(ado::Command& cmd, const Text& name, const Text& value);

class BusinessObject : public com::Object, public complus::ObjectControl {
 public:
  // The key as stored ("" at creation).
  const Text& ConnKey() const {
    RequireEntry();
    return conn_key_;
  }
  // Stores the key exactly as given and at once derives ConnString from it,
  // replacing one the caller had set.
  void ConnKey(const Text& key) {
    RequireEntry();
    SetConnKey(key);
  }
  // The same with the connection string already derived from `key` (by
  // SharedConnString, which the caller asked once for many objects).
  void ConnKey(const Text& key, ConnStringPtr derived) {
    RequireEntry();
    AdoptConnKey(key, std::move(derived));
  }
  // The connection string; when it is "", first takes ConnKey ("default" when
  // that is "") through GetConnString.
  const Text& ConnString() {
    RequireEntry();
    return Connection();
  }
  // Stores the text unchecked; ConnKey stays as it is.
  void ConnString(const Text& connection_string) {
    RequireEntry();
    SetConnString(connection_string);
  }

  // Takes the object context of the activity and binds the object to the
  // activity; error 91 when there is none.
  void ObjectControl_Activate() override;
  // Releases the context, the command and the recordset (nothing is closed);
  // the object belongs to no activity afterwards.
  void ObjectControl_Deactivate() override;
  bool ObjectControl_CanBePooled() override { return false; }

  // The fields an operation leaves behind (null after one that ended normally,
  // unless the class keeps its command).
  const complus::ObjectContextPtr& context() const noexcept { return context_; }
  const ado::CommandPtr& command() const noexcept { return command_; }
  const ado::RecordsetPtr& recordset() const noexcept { return recordset_; }

 protected:
  explicit BusinessObject(bool keeps_command) : keeps_command_(keeps_command) {}

  // A new command in the command field, connected through ConnString: a
  // stored procedure, or with adCmdText a text command. No timeout is set and
  // no parameter appended. The door of every operation to the data layer: an
  // object that cannot be entered on this thread (RequireEntry) refuses here,
  // before anything runs, so that an operation with a handler reports it.
  void PrepareCommand(const Text& text, ado::CommandTypeEnum type = ado::adCmdStoredProc);
  // The ConnKey and ConnString members without the entry check, for the
  // object's own operations, its member table (whose late-bound call checked
  // the entry) and the items a collection's row loop has just made on this
  // thread.
  const Text& Connection();
  void SetConnKey(const Text& key) { AdoptConnKey(key, SharedConnString(key)); }
  void AdoptConnKey(const Text& key, ConnStringPtr derived) {
    conn_key_ = key;
    conn_string_ = std::move(derived);
  }
  void SetConnString(const Text& connection_string) {
    conn_string_ = std::make_shared<const Text>(connection_string);
  }
  // A new client-side recordset in the recordset field, opened forward-only and
  // read-only on the command.
  void OpenRecordset();
  // The same for a loop that reads the rows once, in order, and shows the
  // recordset to no one else (see Recordset::OpenToRead): the rows may come
  // from the server as it moves. Before the recordset goes to anyone else,
  // ReadAll makes it the client-side recordset; an error met reading a later
  // row is the loop's to raise as the open would have.
  void OpenRecordsetToRead();
  // Closes and releases the recordset, then releases the command (which a class
  // that keeps its command holds until its next operation or deactivation).
  void EndOperation();
  // Releases the command at the end of an operation that opened no recordset.
  void EndCommand();
  // Answers "<xml>" + the FOR XML text of the command + "</xml>": a new
  // command of `type` in the command field, `assign` setting its parameters,
  // its output bound to a stream that is read in chunks of 131072
  // characters; the command is released at the end. No handler: a failure
  // reaches the caller and leaves the command in its field.
  Text XmlSearch(ado::CommandTypeEnum type, const Text& command_text,
                 const std::function<void(ado::Command&)>& assign = {});
  // The error handler of an operation: reports the failure being handled with
  // `label`, this object's context and recordset. Call it from catch (...).
  [[noreturn]] void Fail(const Text& label) { ReportFailure(label, context_, recordset_); }

  // The ConnKey and ConnString entries of the member table.
  static std::vector<com::Member> ConnectionMembers();

  complus::ObjectContextPtr context_;
  ado::CommandPtr command_;
  ado::RecordsetPtr recordset_;
  Text conn_key_;
  // Null for "" (a new object); shared with the objects of the same key.
  ConnStringPtr conn_string_;

 private:
  // The recordset for the next open: the field's when no one else holds it,
  // else one of the spares that ended operations of this thread left, else a
  // new one; client-side.
  void TakeRecordset();
  // Last, so that a derived class's first small field may share its word.
  bool keeps_command_;
};

}  // namespace zv::core
