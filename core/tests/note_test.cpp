// The notes against the embedded database: a new note's "False" dates, the
// three NullFlags and what they send, the kept fkClientID and ChangedByName,
// the dates the save procedure stores, and the notes of one site user.
#include "core/note.h"

#include <gtest/gtest.h>

#include "core/tests/records_testing.h"
#include "platform/automation/conversions.h"

namespace zv::core {
namespace {

using automation::Error;
using testing::Caught;
using testing::RecordsTest;
namespace errors = automation::errors;

// InsertNote puts rows in directly, past the save procedure, for tests that need chosen dates.
// Stored reads a column back from the table to compare with what the object claims.
class NoteTest : public RecordsTest {
 protected:
  // The client is fixed at 1. The text is pasted between single quotes, so it must not contain one
  // itself.
  int InsertNote(int site_user, const std::string& text, const std::string& created) {
    db().Exec("INSERT INTO Note (fkClientID, fkSiteUserID, Note, DateCreated) VALUES (1, " +
              std::to_string(site_user) + ", '" + text + "', '" + created + "')");
    return LastKey("Note", "pkNoteID");
  }
  // An SQL null comes back as the word "null", which keeps it apart from empty text. There is no
  // WHERE clause, so the table should hold just one note when this is called.
  std::string Stored(const std::string& column) {
    return db().QueryValue("SELECT coalesce(" + column + ", 'null') FROM Note");
  }
};

TEST_F(NoteTest, ANewNoteSendsItsFalseDateAndTheStoreSetsTheTime) {
  cNote n;
  // Until it is loaded or saved, a note holds the text "False" in its dates, and that cannot be
  // converted to a date for formatting.
  for (const char* date : {"DateCreated", "DateChanged"}) {
    EXPECT_EQ(Caught([&] { n.FormatDate(date); }).number(), errors::kTypeMismatch) << date;
  }
  // The command is inspected before the save, since the save gives the note a key and dates from
  // the store.
  auto cmd = SaveCommand(n, "Q5_NoteSave");
  EXPECT_EQ(cmd->Parameters()["@pkNoteID"].Value(), Variant(0));
  EXPECT_EQ(cmd->Parameters()["@fkSiteUserID"].Value(), Variant(0));
  EXPECT_EQ(cmd->Parameters()["@DateCreated"].Value(), Variant("False"));
  EXPECT_EQ(cmd->Parameters()["@fkClientID"].Value(), Variant(0));
  int key = n.Save();
  EXPECT_EQ(n.Key(), key);
  // The text was never put, so its null flag is still set and the column is stored as null, not as
  // empty text.
  EXPECT_EQ(Stored("Note"), "null");
  EXPECT_NE(Stored("DateCreated"), "null");
  EXPECT_NE(Stored("DateChanged"), "null");
  // Save has read the row back, so the object now holds the stored time in place of "False" and
  // can format it.
  EXPECT_NO_THROW(n.FormatDate("DateCreated"));
  EXPECT_FALSE(n.NullFlag("DateChanged"));
}

TEST_F(NoteTest, AnEmptyNotePutIsSentAsEmptyText) {
  cNote n;
  // Putting a value clears the null flag, even when that value is empty.
  n.Put("Note", "");
  EXPECT_FALSE(n.NullFlag("Note"));
  // A flagged column is left out of the command: "@Note" is assigned because its flag was cleared,
  // while there is no "@DateChanged". The names are listed with capitals before small letters.
  EXPECT_EQ(Assigned(*SaveCommand(n, "Q5_NoteSave")),
            (std::vector<std::string>{"@DateCreated", "@Note", "@fkClientID", "@fkSiteUserID",
                                      "@pkNoteID"}));
  n.Save();
  // Empty text and null stay different in the table: here the column holds "", where a note that
  // was never given a text holds null.
  EXPECT_EQ(Stored("Note"), "");
  // Setting the flag empties the text; clearing it again leaves it empty.
  n.Put("Note", "text");
  n.PutNullFlag("Note", true);
  EXPECT_EQ(n.Value("Note"), Variant(""));
  n.PutNullFlag("Note", false);
  EXPECT_EQ(n.Value("Note"), Variant(""));
}

TEST_F(NoteTest, TheDateChangedFlagWritesTheFirstOfJanuary1900) {
  cNote n;
  // A real date is put first, to show that setting the flag overwrites it.
  n.Put("DateChanged", "3/4/2021");
  n.PutNullFlag("DateChanged", true);
  EXPECT_EQ(n.FormatDate("DateChanged"), "1/1/1900");
  // "12:00:00 AM" is a time without a day, the zero date of automation, and is formatted as empty
  // text.
  n.Put("DateChanged", "12:00:00 AM");
  EXPECT_EQ(n.FormatDate("DateChanged"), "");
  n.Put("DateCreated", "12:00:00 AM");
  EXPECT_EQ(com::GetProperty(n, "FormatDateCreated"), Variant(""));
  // Empty text is not the same as the zero date: it does not convert to a date at all, so
  // formatting raises a type mismatch.
  n.Put("DateCreated", "");
  EXPECT_EQ(Caught([&] { n.FormatDate("DateCreated"); }).number(), errors::kTypeMismatch);
}

TEST_F(NoteTest, ARowWithoutDatesLeavesFalseAndTheSaveKeepsTheStoredDate) {
  // The row is inserted without its dates, so both columns are null when the note is loaded.
  db().Exec("INSERT INTO Note (fkClientID, fkSiteUserID, Note) VALUES (4, 2, 'text')");
  int key = LastKey("Note", "pkNoteID");
  cNote n;
  n.Load(key);
  EXPECT_EQ(n.Value("fkClientID"), Variant(4));
  // A null column sets the flag on loading and leaves the "False" of a new note in the value.
  EXPECT_TRUE(n.NullFlag("DateChanged"));
  EXPECT_EQ(n.Value("DateChanged"), Variant("False"));
  EXPECT_EQ(Caught([&] { n.FormatDate("DateChanged"); }).number(), errors::kTypeMismatch);
  EXPECT_EQ(n.Value("DateCreated"), Variant("False"));
  // The row is changed behind the object's back. The object still holds "False", so the date can
  // survive the save only if the procedure leaves the column alone.
  db().Exec("UPDATE Note SET DateCreated = '2001-02-03 00:00:00'");
  // The "False" sent for @DateCreated keeps what the row holds.
  EXPECT_EQ(n.Save(false), key);
  EXPECT_EQ(Stored("DateCreated"), "2001-02-03 00:00:00");
  // The text that was loaded is sent again by the save and so stays as it was.
  EXPECT_EQ(Stored("Note"), "text");
}

TEST_F(NoteTest, SetupLeavesTheClientAndTheChangersName) {
  // The object is created by its class name and used through its named members, the way a script
  // would use it.
  ObjectPtr o = com::CreateObject("Ziveviza.cNote");
  com::PutProperty(*o, "fkClientID", 9);
  com::PutProperty(*o, "ChangedByName", "Ann");
  com::PutProperty(*o, "Note", "text");
  // Setup puts the note back to its starting values, with the text empty and its flag set. The
  // client and the changer's name are the exceptions checked here.
  com::CallMethod(*o, "Setup");
  EXPECT_EQ(com::GetProperty(*o, "fkClientID"), Variant(9));
  EXPECT_EQ(com::GetProperty(*o, "ChangedByName"), Variant("Ann"));
  EXPECT_EQ(com::GetProperty(*o, "Note"), Variant(""));
  EXPECT_EQ(com::GetProperty(*o, "Note_Null"), Variant(true));
  // ChangedByName is the caller's alone: never stored.
  Variant key = com::CallMethod(*o, "Save");
  // Save also reloads the row, and this name must not be lost in that step either.
  EXPECT_EQ(com::GetProperty(*o, "ChangedByName"), Variant("Ann"));
  // The client put before Setup is what reaches the table.
  EXPECT_EQ(db().QueryValue("SELECT fkClientID FROM Note"), "9");
  EXPECT_EQ(com::GetProperty(*o, "pkNoteID"), key);
}

TEST_F(NoteTest, TheNotesOfASiteUserComeNewestFirst) {
  // The rows go in as old, other, new. Newest first therefore differs from the order of insertion,
  // and the row of user 3 has to be left out.
  InsertNote(2, "old", "2001-01-01 00:00:00");
  InsertNote(3, "other", "2002-01-01 00:00:00");
  InsertNote(2, "new", "2003-01-01 00:00:00");
  ObjectPtr list = com::CreateObject("Ziveviza.cNotes");
  // Traced collects the commands sent while the call runs. One command for two notes shows that
  // the items are filled from the list's own rows and not loaded one by one.
  auto commands = Traced([&] { com::CallMethod(*list, "LoadByfkSiteUserID", {Variant(2)}); });
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].text, "Q5_NotesLoadByfkSiteUserID");
  ASSERT_EQ(com::GetProperty(*list, "Count"), Variant(2));
  // Item counts from 1, so this is the newest note.
  ObjectPtr first = com::ToObject(com::GetProperty(*list, "Item", {Variant(1)}));
  EXPECT_EQ(com::GetProperty(*first, "Note"), Variant("new"));
  EXPECT_EQ(com::GetProperty(*first, "FormatDateCreated"), Variant("1/1/2003"));
  EXPECT_EQ(com::GetProperty(*first, "fkClientID"), Variant(1));
  // The list held two notes before this call. A search that finds nothing has to empty it and not
  // leave the old items.
  com::CallMethod(*list, "LoadByfkSiteUserID", {Variant(99)});
  EXPECT_EQ(com::GetProperty(*list, "Count"), Variant(0));
  // Load takes no user, so the count includes the note of user 3.
  com::CallMethod(*list, "Load");
  EXPECT_EQ(com::GetProperty(*list, "Count"), Variant(3));
}

TEST_F(NoteTest, FailuresReportWithTheirLabels) {
  // Each procedure gets a body that reads a table that does not exist, so running it fails inside
  // the database.
  for (const char* proc : {"Q5_NoteLoad", "Q5_NoteDelete", "Q5_NoteSave", "Q5_NotesLoad",
                           "Q5_NotesLoadByfkSiteUserID"}) {
    ReplaceProcedure(proc, "SELECT * FROM NoSuchTable;");
  }
  cNote n;
  cNotes list;
  EXPECT_EQ(Caught([&] { n.Load(1); }).source(), "Note.Load");
  EXPECT_EQ(Caught([&] { n.Delete(); }).source(), "Note.Delete");
  // The label of a failing save is "Note.DoSave", although the caller used Save.
  EXPECT_EQ(Caught([&] { n.Save(); }).source(), "Note.DoSave");
  EXPECT_EQ(Caught([&] { list.Load(); }).source(), "Notes.Load");
  // One entry for each of the four failures above.
  EXPECT_EQ(Sink().entries().size(), 4u);
  // The loader by site user has no handler: the raw error, nothing logged.
  Error e = Caught([&] { list.RunLoader("LoadByfkSiteUserID", {Variant(2)}); });
  EXPECT_NE(e.number(), errors::kComponentFailure);
  EXPECT_EQ(Sink().entries().size(), 4u);
  // The list is empty after the failed load.
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(NoteTest, TheDispatchInterfacesListTheMembersInTheClassOrder) {
  cNote n;
  // The whole list is compared in order, so a member added, removed, renamed or moved fails here.
  // DateCreated has a Format getter but no _Null member, while DateChanged has both.
  EXPECT_EQ(MemberNames(n), (std::vector<std::string>{"pkNoteID",
                                                      "fkClientID",
                                                      "fkSiteUserID",
                                                      "Note",
                                                      "Note_Null",
                                                      "crType",
                                                      "crType_Null",
                                                      "DateChanged",
                                                      "FormatDateChanged",
                                                      "DateChanged_Null",
                                                      "DateCreated",
                                                      "FormatDateCreated",
                                                      "ChangedByName",
                                                      "Setup",
                                                      "AddParameters",
                                                      "Delete",
                                                      "Load",
                                                      "Save",
                                                      "ReadRow",
                                                      "ConnKey",
                                                      "ConnString"}));
  cNotes list;
  // The loaders stand between Count and NewEnum, in the order in which the class lists them.
  EXPECT_EQ(MemberNames(list),
            (std::vector<std::string>{"Item", "Remove", "Count", "Load", "LoadByfkSiteUserID",
                                      "NewEnum", "ReadRows", "ConnKey", "ConnString"}));
}

}  // namespace
}  // namespace zv::core
