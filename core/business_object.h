// What entity and collection classes share: the object context, the command
// and recordset of the running operation, the connection key and string, the
// ObjectControl members, and the command builder.
//
// A business object belongs to the caller that created it and is used by one
// thread at a time; it holds no state shared with other objects.
#pragma once

#include <vector>

#include "core/dispatch.h"
#include "core/modtavrin.h"
#include "platform/ado/ado.h"
#include "platform/com/object.h"
#include "platform/complus/context.h"

namespace zv::core {

class BusinessObject : public com::Object, public complus::ObjectControl {
 public:
  // The key as stored ("" at creation).
  const Text& ConnKey() const noexcept { return conn_key_; }
  // Stores the key exactly as given and at once derives ConnString from it,
  // replacing one the caller had set.
  void ConnKey(const Text& key);
  // The connection string; when it is "", first takes ConnKey ("default" when
  // that is "") through GetConnString.
  const Text& ConnString();
  // Stores the text unchecked; ConnKey stays as it is.
  void ConnString(const Text& connection_string) { conn_string_ = connection_string; }

  // Takes the object context of the activity; error 91 when there is none.
  void ObjectControl_Activate() override;
  // Releases the context, the command and the recordset (nothing is closed).
  void ObjectControl_Deactivate() override;
  bool ObjectControl_CanBePooled() override { return false; }

  // The fields an operation leaves behind (null after one that ended normally,
  // unless the class keeps its command).
  const complus::ObjectContextPtr& context() const noexcept { return context_; }
  const ado::CommandPtr& command() const noexcept { return command_; }
  const ado::RecordsetPtr& recordset() const noexcept { return recordset_; }

 protected:
  explicit BusinessObject(bool keeps_command) : keeps_command_(keeps_command) {}

  // A new stored-procedure command in the command field, connected through
  // ConnString. No timeout is set and no parameter appended.
  void PrepareCommand(const Text& procedure);
  // A new client-side recordset in the recordset field, opened forward-only and
  // read-only on the command.
  void OpenRecordset();
  // Closes and releases the recordset, then releases the command (which a class
  // that keeps its command holds until its next operation or deactivation).
  void EndOperation();
  // Releases the command at the end of an operation that opened no recordset.
  void EndCommand();
  // The error handler of an operation: reports the failure being handled with
  // `label`, this object's context and recordset. Call it from catch (...).
  [[noreturn]] void Fail(const Text& label) { ReportFailure(label, context_, recordset_); }

  // The ConnKey and ConnString entries of the member table.
  static std::vector<com::Member> ConnectionMembers();

  complus::ObjectContextPtr context_;
  ado::CommandPtr command_;
  ado::RecordsetPtr recordset_;
  Text conn_key_;
  Text conn_string_;

 private:
  bool keeps_command_;
};

}  // namespace zv::core
