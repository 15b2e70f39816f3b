// Vendors, their site-plan types, parts and vendor parts against the seeded
// catalogue: the column rules of each record, the saves, and every list.
#include "sitework/vendor.h"

#include <gtest/gtest.h>

#include "platform/automation/conversions.h"
#include "sitework/tests/sitework_testing.h"

namespace zv::sitework {
namespace {

using automation::Currency;
using automation::Date;
using automation::Error;
using automation::ObjectPtr;
using automation::Variant;
using core::testing::Caught;
using testing::SiteworkTest;
namespace errors = automation::errors;
using Names = std::set<std::string>;

class VendorTest : public SiteworkTest {
 protected:
  // Reads the keys in collection order, counting items from 1, so a comparison with its result
  // checks the row order as well as the rows. The cast is to a reference, so an item that is no
  // entity throws std::bad_cast instead of being skipped.
  static std::vector<int> KeysOf(const core::EntityCollection& c) {
    std::vector<int> keys;
    for (int i = 1; i <= c.Count(); ++i) {
      keys.push_back(dynamic_cast<core::EntityObject&>(*c.ItemObject(i)).Key());
    }
    return keys;
  }
  // The keys a collection created by ProgID holds after a late-bound loader.
  std::vector<int> Loaded(const char* progid, const char* loader, std::vector<Variant> args) {
    // A new object for each call, so no rows carry over from one case to the next. The arguments
    // are taken by value and then moved, which leaves the case tables unchanged.
    ObjectPtr obj = com::CreateObject(progid);
    com::CallMethod(*obj, loader, std::move(args));
    return KeysOf(dynamic_cast<core::EntityCollection&>(*obj));
  }
};

// Pins the starting null states: ContactName is nullable yet starts unflagged and is sent, while
// Address1 and DateInsured start flagged and are held back. @DateChanged and @DateCreated are
// missing from the set because their columns are marked NotSent.
TEST_F(VendorTest, ANewVendorSendsOnlyItsUnflaggedColumns) {
  cVendor v;
  EXPECT_FALSE(v.NullFlag("ContactName"));
  EXPECT_TRUE(v.NullFlag("Address1"));
  EXPECT_TRUE(v.NullFlag("DateInsured"));
  EXPECT_EQ(Assigned(v, "Q5_VendorSave"),
            (Names{"@pkVendorID", "@ClientVendorID", "@fkClientID", "@Name", "@ContactName",
                   "@IsActive", "@DateActiveChanged", "@SitePlanType"}));
  // Clearing the flag is enough to have the column sent, even though no fax number was written.
  v.PutNullFlag("Fax", false);
  EXPECT_TRUE(Assigned(v, "Q5_VendorSave").contains("@Fax"));
  for (const char* date : {"DateActiveChanged", "DateChanged", "DateCreated"}) {
    EXPECT_EQ(v.FormatDate(date), "") << date;
  }
  // Automation dates count days from 12/30/1899, so 2.0 is 1/1/1900. The zero date is shown as an
  // empty text.
  v.Put("DateCreated", Variant(Date{2.0}));
  EXPECT_EQ(v.FormatDate("DateCreated"), "1/1/1900");
}

// Vendor 2 has nulls in ClientVendorID and ContactName, the two columns that a new vendor does
// send, so the load itself must set their null states.
TEST_F(VendorTest, NullColumnsOfALoadedVendorStayUnsentUntilWritten) {
  cVendor v;
  v.Load(2);
  EXPECT_EQ(v.Value("Name"), Variant("O'Neil Electric"));
  EXPECT_TRUE(v.NullFlag("ContactName"));
  Names sent = Assigned(v, "Q5_VendorSave");
  EXPECT_FALSE(sent.contains("@ClientVendorID"));
  EXPECT_FALSE(sent.contains("@ContactName"));
  // Writing even an empty text ends the null state. The save then sends "" where it would
  // otherwise leave the parameter unassigned.
  v.Put("ClientVendorID", "");
  EXPECT_TRUE(Assigned(v, "Q5_VendorSave").contains("@ClientVendorID"));
  // A null date leaves the zero date, shown as "" and sent as it is.
  EXPECT_EQ(v.FormatDate("DateActiveChanged"), "");
  EXPECT_TRUE(Assigned(v, "Q5_VendorSave").contains("@DateActiveChanged"));
}

// Setup has to leave the null states of ContactName and ClientVendorID as it finds them, so both
// directions are tried: vendor 2 has them null, vendor 1 has them filled.
TEST_F(VendorTest, SetupEmptiesTextsButKeepsTwoNullStates) {
  cVendor v;
  v.Load(2);
  v.Setup();
  EXPECT_TRUE(v.NullFlag("ContactName"));
  EXPECT_FALSE(Assigned(v, "Q5_VendorSave").contains("@ClientVendorID"));
  cVendor w;
  w.Load(1);
  EXPECT_EQ(w.Value("ContactName"), Variant("Ann Amp"));
  // The texts go but the two states stay "not null", so both columns now hold "". Address1 is
  // filled in vendor 1 and comes out of Setup flagged null, as an ordinary nullable column does.
  w.Setup();
  EXPECT_EQ(w.Value("ContactName"), Variant(""));
  EXPECT_EQ(w.Value("ClientVendorID"), Variant(""));
  EXPECT_FALSE(w.NullFlag("ContactName"));
  EXPECT_TRUE(w.NullFlag("Address1"));
}

// Loading over a loaded object changes flags but does not wipe the values beneath them. A caller
// must look at the flag before trusting a value, or use a new object for each vendor.
TEST_F(VendorTest, ASecondLoadKeepsTheFirstVendorsTextUnderTrueFlags) {
  cVendor v;
  v.Load(1);
  EXPECT_EQ(v.FormatDate("DateCreated"), "1/4/2023");
  EXPECT_EQ(v.Value("DateInsured"), Variant("12/31/2024"));
  EXPECT_EQ(v.Value("fkNoteID"), Variant(71));
  v.Load(2);
  EXPECT_EQ(v.Value("Name"), Variant("O'Neil Electric"));
  EXPECT_TRUE(v.NullFlag("Address1"));
  EXPECT_EQ(v.Value("Address1"), Variant("1 Volt Way"));
  // The dates have no flag: a null keeps the first vendor's value.
  EXPECT_EQ(v.FormatDate("DateCreated"), "1/4/2023");
  // The flag is already true after the second load, so it is turned off and set afresh. Setting it
  // empties a text column, while the number in fkNoteID stays at 71, left from vendor 1.
  v.PutNullFlag("Address1", false);
  v.PutNullFlag("Address1", true);
  EXPECT_EQ(v.Value("Address1"), Variant(""));
  v.PutNullFlag("fkNoteID", true);
  EXPECT_EQ(v.Value("fkNoteID"), Variant(71));
}

// SitePlanType is never read from a row and Setup keeps it, so a value written before the loads is
// still there for the save. The save then leaves one ROOF row for vendor 1 in VendorSitePlanType.
TEST_F(VendorTest, TheSitePlanTypeSurvivesLoadsAndIsSentWithEverySave) {
  cVendor v;
  v.Put("SitePlanType", "ROOF");
  v.Load(1);
  v.Setup();
  v.Load(1);
  EXPECT_EQ(v.Value("SitePlanType"), Variant("ROOF"));
  EXPECT_EQ(v.Save(), 1);
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM VendorSitePlanType WHERE fkVendorID = 1 AND "
                            "fkcrSitePlanType = 'ROOF'"),
            "1");
  // A new vendor: inserted, dated, reloaded.
  cVendor fresh;
  fresh.Put("Name", "New Co");
  fresh.Put("fkClientID", 2);
  fresh.Put("IsActive", true);
  int key = fresh.Save();
  EXPECT_EQ(fresh.Key(), key);
  EXPECT_NE(fresh.FormatDate("DateCreated"), "");
  EXPECT_EQ(fresh.Value("Name"), Variant("New Co"));
  // SitePlanType was not written on this vendor, and its save adds no site-plan-type row.
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM VendorSitePlanType WHERE fkVendorID = " +
                            std::to_string(key)),
            "0");
  fresh.Delete();
  EXPECT_EQ(
      db().QueryValue("SELECT count(*) FROM Vendor WHERE pkVendorID = " + std::to_string(key)),
      "0");
}

// Replaces two procedures to force failures. The first answers a text where Save expects the new
// key, the second selects from a table that does not exist.
TEST_F(VendorTest, VendorFailuresReportUnderTheirLabels) {
  ReplaceProcedure("Q5_VendorSave", "SELECT 'no key' AS k WHERE @pkVendorID = 0;");
  ReplaceProcedure("Q5_VendorsLoad", "SELECT * FROM NoSuchTable;");
  cVendor v;
  Error e = Caught([&] { v.Save(); });
  EXPECT_EQ(e.number(), errors::kComponentFailure);
  EXPECT_EQ(e.source(), "Vendor.DoSave");
  // A key that finds no row is no error, and it logs nothing: the two entries counted at the end
  // belong to the failed save and the failed list.
  EXPECT_NO_THROW(v.Load(999));
  cVendors list;
  EXPECT_EQ(Caught([&] { list.Load(); }).source(), "Vendors.Load");
  EXPECT_EQ(Sink().entries().size(), 2u);
}

TEST_F(VendorTest, TheVendorListsSelectByTheirCriteria) {
  // The expected keys are in the order of the rows. Client 1 has vendors 1, 3 and 2; vendor 1
  // already has the LOT type, so the "not this type" loader gives 3 and 2. The search for "o'"
  // finds O'Neil Electric, so case does not matter and a quote passes as part of the value.
  const struct {
    const char* loader;
    std::vector<Variant> args;
    std::vector<int> keys;
  } cases[] = {
      {"Load", {}, {1, 3, 5, 4, 2}},
      {"LoadByfkClientID", {Variant(1)}, {1, 3, 2}},
      {"LoadByfkNoteID", {Variant(71)}, {1}},
      {"LoadByVendor", {Variant("o'")}, {2}},
      {"LoadByfkClientIDNotThisSitePlanType", {Variant(1), Variant("LOT")}, {3, 2}},
      // Client keys beyond 16 bits pass as 32-bit keys.
      {"LoadByfkClientIDNotThisSitePlanType", {Variant(40000), Variant("LOT")}, {5}},
      {"LoadByfkClientIDNotThisSitePlanType", {Variant("40000"), Variant("ROOF")}, {5}},
      {"LoadByfkClientIDNotThisSitePlanType", {Variant(2), Variant("LOT")}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loader);
    EXPECT_EQ(Loaded("Ziveviza.cVendors", c.loader, c.args), c.keys);
  }
  cVendors v;
  // Fills the list with one vendor first, so that the count of 0 at the end proves a failed load
  // empties it.
  v.LoadByfkClientIDNotThisSitePlanType(40000, "LOT");
  EXPECT_EQ(v.Count(), 1);
  EXPECT_EQ(
      Caught([&] {
        // Goes through RunLoader to pass the client key as text. 3000000000 is above 2147483647,
        // the largest signed 32-bit number, so the conversion overflows.
        v.RunLoader("LoadByfkClientIDNotThisSitePlanType", {Variant("3000000000"), Variant("LOT")});
      }).number(),
      errors::kOverflow);
  EXPECT_EQ(v.Count(), 0);
}

// Unlike a vendor, this record has no nullable columns and sends its DateCreated. The joined
// vendor name is the one column left out of the save.
TEST_F(VendorTest, SitePlanTypesSendEveryColumnAndListByTypeAndVendor) {
  cVendorSitePlanType t;
  EXPECT_EQ(Assigned(t, "Q5_VendorSitePlanTypeSave"),
            (Names{"@pkVendorSitePlanTypeID", "@fkcrSitePlanType", "@fkVendorID", "@IsActive",
                   "@DateCreated"}));
  t.Put("fkcrSitePlanType", "SIGN");
  t.Put("fkVendorID", 2);
  int key = t.Save();
  EXPECT_EQ(t.Key(), key);
  // The name was never written here, so it must have come back from the catalogue after the save.
  EXPECT_EQ(t.Value("Vendor"), Variant("O'Neil Electric"));
  EXPECT_EQ(Caught([&] { com::PutProperty(t, "Vendor", "x"); }).number(),
            errors::kObjectDoesNotSupport);
  // Saved without a type or a vendor, this row gets the next key, and the orphan below loads it
  // again.
  cVendorSitePlanType other;
  EXPECT_EQ(other.Save(false), key + 1);
  EXPECT_EQ(other.Value("Vendor"), Variant(""));
  // A row whose vendor is missing reads "" for the name.
  cVendorSitePlanType orphan;
  orphan.Load(key + 1);
  EXPECT_EQ(orphan.Value("Vendor"), Variant(""));
  EXPECT_EQ(orphan.Value("fkVendorID"), Variant(0));
  // Built after the saves because one expected list holds the new key: vendor 2 has its seeded row
  // 2 and the SIGN row added above.
  const struct {
    const char* loader;
    std::vector<Variant> args;
    std::vector<int> keys;
  } cases[] = {
      {"LoadByfkcrSitePlanType", {Variant("LOT"), Variant(1)}, {1}},
      {"LoadByfkcrSitePlanType", {Variant("LOT"), Variant(2)}, {3}},
      {"LoadByfkcrSitePlanType", {Variant(""), Variant(0)}, {}},
      {"LoadByfkVendorID", {Variant(2)}, {2, key}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loader);
    EXPECT_EQ(Loaded("Ziveviza.cVendorSitePlanTypes", c.loader, c.args), c.keys);
  }
  cVendorSitePlanTypes all;
  all.Load();
  // Rows 1, 2 and 3 from the seed plus the two saved here. The one without a vendor is counted
  // too.
  EXPECT_EQ(all.Count(), 5);
}

// Part 2 belongs to no client. Its null key reads as 0, so the flag is what tells "no client" from
// a stored number.
TEST_F(VendorTest, APartKeepsItsClientUnderItsFlag) {
  cPart p;
  EXPECT_EQ(Assigned(p, "Q5_PartSave"), (Names{"@pkPartID", "@IsActive", "@DateCreated"}));
  p.Load(2);
  EXPECT_TRUE(p.NullFlag("fkClientID"));
  EXPECT_EQ(p.Value("fkClientID"), Variant(0));
  EXPECT_FALSE(Assigned(p, "Q5_PartSave").contains("@fkClientID"));
  p.Put("fkClientID", 7);
  // Flagging a number keeps the 7 but stops it from being sent. Flagging a text, as with
  // PartDescription below, empties it.
  p.PutNullFlag("fkClientID", true);
  EXPECT_EQ(p.Value("fkClientID"), Variant(7));
  EXPECT_FALSE(Assigned(p, "Q5_PartSave").contains("@fkClientID"));
  p.PutNullFlag("PartDescription", true);
  EXPECT_EQ(p.Value("PartDescription"), Variant(""));
  cPart fresh;
  fresh.Put("PartDescription", "Photocell");
  fresh.Put("fkcrSitePlanType", "LOT");
  int key = fresh.Save();
  EXPECT_EQ(fresh.Key(), key);
  EXPECT_EQ(fresh.Value("PartDescription"), Variant("Photocell"));
  EXPECT_TRUE(fresh.NullFlag("fkClientID"));
  // The test set no creation date, yet the stored row has one.
  EXPECT_NE(db().QueryValue("SELECT DateCreated FROM Part WHERE pkPartID = " + std::to_string(key)),
            "NULL");
}

// The description put on the object must not reach the catalogue, since SaveStandard works from
// its arguments alone. An empty part key adds a part without a client, and the key of a standard
// part changes that part.
TEST_F(VendorTest, SaveStandardHandsItsThreeTextsToTheProcedure) {
  cPart p;
  p.Put("PartDescription", "ignored");
  p.SaveStandard("Timer", "", "LOT");
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Part WHERE PartDescription = 'Timer' AND "
                            "fkClientID IS NULL AND IsActive = 1"),
            "1");
  EXPECT_EQ(db().QueryValue("SELECT fkcrSitePlanType FROM Part WHERE PartDescription = 'Timer'"),
            "LOT");
  // The object does not take on the key of the part it has just added, because the procedure's
  // answer is not read.
  EXPECT_EQ(p.Key(), 0);
  p.SaveStandard("Ballast, electronic", "2", "LOT");
  EXPECT_EQ(db().QueryValue("SELECT PartDescription FROM Part WHERE pkPartID = 2"),
            "Ballast, electronic");
  // A client's part is no standard part: left alone.
  p.SaveStandard("Changed", "1", "LOT");
  EXPECT_EQ(db().QueryValue("SELECT PartDescription FROM Part WHERE pkPartID = 1"), "Bulb 400W");
  EXPECT_NO_THROW(p.SaveStandard("", "", ""));
  // Counted after the call with three empty texts, so that whatever it did is already part of the
  // figure compared at the end.
  std::string parts = db().QueryValue("SELECT count(*) FROM Part");
  // None of these is a whole number, so each must fail under the method's label and leave the
  // number of parts as it was.
  for (const char* bad : {"two", "2; DELETE FROM Part", "1.5"}) {
    Error e = Caught([&] { p.SaveStandard("x", bad, "LOT"); });
    EXPECT_EQ(e.source(), "Part.SaveStandard") << bad;
    EXPECT_NE(e.description().find("Module    : Part.SaveStandard"), std::string::npos);
  }
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Part"), parts);
}

// For client 1, vendor 1 and LOT the two vendor loaders divide the parts: 2 and 1 come from one, 5
// from the other. Part 2 has no client and is also found for clients 40000 and 12.
TEST_F(VendorTest, ThePartListsSelectByTheirCriteria) {
  const struct {
    const char* loader;
    std::vector<Variant> args;
    std::vector<int> keys;
  } cases[] = {
      {"Load", {}, {2, 5, 1, 3, 4}},
      {"LoadByPartDescription", {Variant("bulb")}, {5, 1}},
      {"LoadBySitePlanType", {Variant("ROOF")}, {3}},
      {"LoadByClientVendorSitePlanType", {Variant("1"), Variant("1"), Variant("LOT")}, {2, 1}},
      {"LoadByfkClientIDNotThisVendorSitePlanType",
       {Variant("1"), Variant("1"), Variant("LOT")},
       {5}},
      // Keys beyond 16 bits pass; fractions round to even (12.5 is 12, 13.5 is 14).
      {"LoadByfkClientIDNotThisVendorSitePlanType",
       {Variant("40000"), Variant("2"), Variant("LOT")},
       {2}},
      {"LoadByfkClientIDNotThisVendorSitePlanType",
       {Variant("12.5"), Variant("13.5"), Variant("LOT")},
       {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loader);
    EXPECT_EQ(Loaded("Ziveviza.cParts", c.loader, c.args), c.keys);
  }
  cParts parts;
  // Two parts are loaded first so that the refused call can be seen to empty the list. An empty
  // key is refused like "abc" and is not taken as 0.
  parts.LoadByPartDescription("Bulb");
  ASSERT_EQ(parts.Count(), 2);
  for (const char* bad : {"abc", ""}) {
    EXPECT_EQ(
        Caught([&] { parts.LoadByfkClientIDNotThisVendorSitePlanType(bad, "1", "LOT"); }).number(),
        errors::kTypeMismatch);
    EXPECT_EQ(parts.Count(), 0);
  }
  EXPECT_EQ(Caught([&] {
              parts.LoadByfkClientIDNotThisVendorSitePlanType("1", "3000000000", "LOT");
            }).number(),
            errors::kOverflow);
  // The unconverted loader leaves the conversion to the data layer, which
  // refuses the text before the procedure runs.
  EXPECT_EQ(Caught([&] { parts.LoadByClientVendorSitePlanType("abc", "1", "LOT"); }).number(),
            errors::kTypeMismatch);
  // Refused conversions reach the caller but write no log entry, unlike the procedure failures of
  // the vendor test.
  EXPECT_TRUE(Sink().entries().empty());
}

// The number, description, price and site-plan type start flagged, so a new vendor part sends its
// three keys and the date.
TEST_F(VendorTest, AVendorPartSendsItsFlaggedColumnsOnlyWhenWritten) {
  cVendorPart vp;
  vp.Put("fkVendorID", 2);
  vp.Put("fkPartID", 1);
  EXPECT_EQ(Assigned(vp, "Q5_VendorPartSave"),
            (Names{"@pkVendorPartID", "@fkVendorID", "@fkPartID", "@DateCreated"}));
  vp.Load(2);
  EXPECT_TRUE(vp.NullFlag("VendorPrice"));
  EXPECT_EQ(vp.Value("VendorPrice"), Variant(Currency{0}));
  cVendorPart priced;
  priced.Load(1);
  // Currency counts ten-thousandths, so 125000 is 12.50.
  EXPECT_EQ(priced.Value("VendorPrice"), Variant(Currency{125000}));
  EXPECT_EQ(priced.Value("fkcrSitePlanType"), Variant("LOT"));
  priced.PutNullFlag("VendorPrice", true);
  EXPECT_EQ(priced.Value("VendorPrice"), Variant(Currency{125000}));
  EXPECT_FALSE(Assigned(priced, "Q5_VendorPartSave").contains("@VendorPrice"));
  // Writing the same amount again still clears the flag: the write counts, not a change of value.
  priced.Put("VendorPrice", Variant(Currency{125000}));
  EXPECT_FALSE(priced.NullFlag("VendorPrice"));
  priced.PutNullFlag("VendorNumber", true);
  EXPECT_EQ(priced.Value("VendorNumber"), Variant(""));
  priced.Put("VendorNumber", "");
  EXPECT_TRUE(Assigned(priced, "Q5_VendorPartSave").contains("@VendorNumber"));
  // Currency keeps four decimals: 13.99995 is 139999.5 ten-thousandths, which rounds to 140000, or
  // 14.00.
  priced.Put("VendorPrice", "13.99995");
  EXPECT_EQ(priced.Save(), 1);
  EXPECT_EQ(priced.Value("VendorPrice"), Variant(Currency{140000}));
  // An empty text is stored as such, apart from a null, which this query would show as "NULL".
  EXPECT_EQ(db().QueryValue("SELECT VendorNumber FROM VendorPart WHERE pkVendorPartID = 1"), "");
  const struct {
    const char* loader;
    int key;
    std::vector<int> keys;
  } cases[] = {
      {"LoadByfkVendorID", 1, {1, 2}}, {"LoadByfkPartID", 3, {3}}, {"LoadByfkPartID", 9, {}}};
  for (const auto& c : cases) {
    EXPECT_EQ(Loaded("Ziveviza.cVendorParts", c.loader, {Variant(c.key)}), c.keys) << c.loader;
  }
}

}  // namespace
}  // namespace zv::sitework
