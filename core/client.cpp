/*
 * Declares the client record and the client collection as two static tables and adds the few
 * operations those tables cannot express. The shared entity and collection code derives the
 * columns, loaders and dispatch entries from the tables, which register their classes while the
 * library loads. Both constructors only hand their table to the base class. Late-bound calls enter
 * through the lambdas in the tables and end in the same typed methods that C++ callers use.
 */
#include "core/client.h"

#include "platform/automation/conversions.h"

namespace zv::core {
namespace {

// The columns in the class's property order.
std::vector<Column> ClientColumns() {
  std::vector<Column> head = {
      col::Key("pkClientID"),
      col::Long("fkNoteID").Nullable(),
      col::Long("fkPersonID").Nullable(),
      // The caller's own note: never read from or sent to the database.
      col::String("ClientNotes").Nullable().NotRead().NotSent(),
      col::String("Name"),
  };
  std::vector<Column> tail = {
      col::String("Phone").Nullable(),
      col::String("PhoneExt").Nullable(),
      col::String("Fax").Nullable(),
      col::String("Email").Nullable(),
      col::Boolean("IsActive"),
      col::TextDate("DateActiveChanged").WithFormatDate(),
      col::TextDate("DateChanged").WithFormatDate(),
      col::TextDate("DateCreated").WithFormatDate(),
      col::String("InvoiceEmail").Nullable(),
      col::String("Website").Nullable(),
      col::String("ContactFirstName").Nullable(),
      col::String("ContactLastName").Nullable(),
      // Read without a null test and without touching its flag, so a
      // loaded logo is sent back only once the caller sets it; the
      // logo is otherwise saved through SaveLogo.
      col::String("CompanyLogo").Nullable().ReadPlain(),
  };
  return col::Join({head, col::AddressColumns(), tail});
}

// The two orders are separate from the property order and refer to columns by property name, so a
// renamed or added column must be carried into each. ClientNotes stands in neither, which matches
// its NotRead and NotSent marks.
const EntityClass<cClient> kClient{
    {
        .class_name = "cClient",
        .columns = ClientColumns(),
        .read_order =
            col::Names({{"pkClientID", "fkNoteID", "fkPersonID", "Name", "ContactFirstName",
                         "ContactLastName"},
                        col::AddressNames(),
                        {"Phone", "PhoneExt", "Fax", "Email", "InvoiceEmail", "Website", "IsActive",
                         "CompanyLogo", "DateActiveChanged", "DateChanged", "DateCreated"}}),
        .parameter_order =
            col::Names({{"pkClientID", "Name", "fkNoteID", "fkPersonID"},
                        col::AddressNames(),
                        {"Phone", "PhoneExt", "Fax", "Email", "InvoiceEmail", "Website",
                         "ContactFirstName", "ContactLastName", "CompanyLogo", "IsActive",
                         "DateActiveChanged", "DateChanged", "DateCreated"}}),
        .text_date_setup = "False",
        .children = {{"oPropertys", "cPropertys", "LoadByfkClientID", "", ""},
                     {"oPropertyGroups", "cPropertyGroups", "LoadByfkClientID", "", ""},
                     {"oPropertySubGroups", "cPropertySubGroups", "LoadByfkClientID", "", ""}},
        .own_procedures = {{"Q5_ClientSaveLogo", {"@ClientID", "@CompanyLogo"}, {}, true}},
    },
    {
        PropertyGet<cClient>(
            "FormatAddress",
            [](cClient& c, std::span<Variant>) { return Variant(c.FormatAddress()); }),
        PropertyGet<cClient>(
            "FormatBillingAddress",
            [](cClient& c, std::span<Variant>) { return Variant(c.FormatBillingAddress()); }),
        Method<cClient>("SaveLogo",
                        [](cClient& c, std::span<Variant> args) {
                          // Both arguments are fetched and converted before SaveLogo is entered,
                          // so an error raised here never reaches the handler inside it.
                          return Variant(c.SaveLogo(automation::ToText(RequiredArg(args, 0)),
                                                    automation::ToText(RequiredArg(args, 1))));
                        })
            .WithHandler()
            .After("ConnString"),
    }};

// Procedure names derive from the class name without its "c": Load runs Q5_ClientsLoad and
// LoadByName runs Q5_ClientsLoadByName. Load reports failures as "Clients.Load"; LoadByName has no
// label, so its errors reach the caller as raised.
const CollectionClass<cClients> kClients{
    {
        .class_name = "cClients",
        .item_class = "cClient",
        .loaders = {loader::Load(), loader::By("LoadByName", {{"@Client", ColumnType::Text}})},
    },
    {
        Method<cClients>("LoadBySearchCriteria",
                         [](cClients& c, std::span<Variant> args) {
                           return Variant(c.LoadBySearchCriteria(OptionalText(args, 0),
                                                                 OptionalText(args, 1)));
                         }),
    }};

}  // namespace

cClient::cClient() : EntityObject(kClient) {}

Text cClient::FormatAddress() const {
  return FormatAddressHtml(TextOf("Address1"), TextOf("Address2"), TextOf("City"), TextOf("State"),
                           TextOf("PostalCode"), TextOf("Country"));
}

Text cClient::FormatBillingAddress() const {
  return FormatAddressHtml(TextOf("BillingAddress1"), TextOf("BillingAddress2"),
                           TextOf("BillingCity"), TextOf("BillingState"),
                           TextOf("BillingPostalCode"), "");
}

std::int32_t cClient::SaveLogo(const Text& ClientID, const Text& CompanyLogo) {
  try {
    PrepareCommand("Q5_ClientSaveLogo");
    // The conversion to a 32-bit key sits inside the try, so a ClientID that is not a number is
    // reported like a failed save.
    command_->Parameters()["@ClientID"].Value(Variant(automation::ToLong(Variant(ClientID))));
    command_->Parameters()["@CompanyLogo"].Value(Variant(CompanyLogo));
    std::int32_t key = ExecuteForKey();
    StoreKey(key);
    EndCommand();
    return key;
  } catch (...) {
    // No return follows, so the function relies on Fail leaving by an exception.
    Fail("Client.DoSaveLogo");
  }
}

cClients::cClients() : EntityCollection(kClients) {}

Text ClientSearchSql(const Text& Client, const Text& IncludeInactive) {
  // DISTINCT lets ORDER BY use only selected columns, so Client.[Name] must stay in the list. FOR
  // XML AUTO turns the aliases into attribute names; changing one changes the XML that callers
  // receive.
  Text sql =
      "SET NOCOUNT ON; SELECT DISTINCT top 1000 Client.pkClientID, Client.[Name] as Client, case "
      "when Client.IsActive = 1 then 'active' else 'inactive' end as Status "
      "FROM Client "
      "WHERE ";
  bool condition = false;
  // Only these two values filter; a text such as "False" brings in the inactive clients.
  if (IncludeInactive.empty() || IncludeInactive == "0") {
    sql += "Client.IsActive = 1 ";
    condition = true;
  }
  if (!Client.empty()) {
    // With Client "Oak" and IncludeInactive "" the clause reads "Client.IsActive = 1 AND
    // Client.Name like '%Oak%'"; with "1" the name test stands alone, without AND.
    if (condition) sql += "AND ";
    sql += "Client.Name like '%" + DoubleQuotes(Client) + "%' ";
    condition = true;
  }
  // With neither filter the text still ends in these six characters, and cutting them leaves "FROM
  // Client " directly before ORDER BY.
  if (!condition) sql.resize(sql.size() - 6);  // the "WHERE " again
  sql += "ORDER BY Client.[Name] ASC FOR XML AUTO; SET NOCOUNT OFF";
  return sql;
}

Text cClients::LoadBySearchCriteria(const Text& Client, const Text& IncludeInactive) {
  return XmlSearch(ado::adCmdText, ClientSearchSql(Client, IncludeInactive));
}

}  // namespace zv::core
