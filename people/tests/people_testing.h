// What the people and site-access tests share: the core's fixture (a fresh
// catalogue and hive with the library registered), rows written straight
// into the tables, and the trace of the commands an operation ran.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/tests/core_testing.h"
#include "people/people.h"
#include "platform/automation/conversions.h"
#include "platform/com/object.h"

namespace zv::people::testing {

using automation::ObjectPtr;
using automation::Variant;
using core::testing::Caught;

using core::testing::TracedCommand;

class PeopleTest : public core::testing::CoreTest {
 protected:
  static ObjectPtr Create(const std::string& class_name) {
    return com::CreateObject("Ziveviza." + class_name);
  }
  template <class T>
  static T& As(const ObjectPtr& o) {
    return dynamic_cast<T&>(*o);
  }

  static std::string TextOf(const core::EntityObject& e, const std::string& property) {
    return automation::ToText(e.Value(property));
  }
  int LastKey(const std::string& table, const std::string& key) {
    return std::stoi(db().QueryValue("SELECT max(" + key + ") FROM " + table));
  }
  // A row of `table` from column names and SQL values; answers its key.
  int Insert(const std::string& table, const std::string& key, const std::string& columns,
             const std::string& values) {
    db().Exec("INSERT INTO " + table + " (" + columns + ") VALUES (" + values + ")");
    return LastKey(table, key);
  }
  int InsertPerson(const std::string& values,
                   const std::string& columns = "FirstName, MiddleName, LastName, IsActive") {
    return Insert("Person", "pkPersonID", columns, values);
  }
  int InsertPermission(const std::string& name) {
    return Insert("Permission", "pkPermissionID", "Permission, DateCreated",
                  "'" + core::DoubleQuotes(name) + "', '2020-01-02 00:00:00'");
  }
  // A login saved through the class, as a page saves one.
  int SaveSiteUser(int person, const std::string& login, const std::string& password,
                   bool active = true, int client = 0) {
    auto u = Create("cSiteUser");
    auto& user = As<cSiteUser>(u);
    user.Put("fkPersonID", Variant(person));
    if (client != 0) user.Put("fkClientID", Variant(client));
    user.Put("Login", Variant(login));
    user.Put("Password", Variant(password));
    user.Put("IsActive", Variant(active));
    return user.Save(false);
  }

  // The names of the parameters that the object's AddParameters (through its
  // dispatch member) assigns on a command for `procedure`.
  std::set<std::string> Assigned(const ObjectPtr& o, const std::string& procedure) {
    auto cmd = std::make_shared<ado::Command>();
    cmd->ActiveConnection(ConnectionString());
    cmd->CommandType(ado::adCmdStoredProc);
    cmd->CommandText(procedure);
    com::CallMethod(*o, "AddParameters", {Variant(ObjectPtr(cmd))});
    std::set<std::string> names;
    for (const auto& p : cmd->Parameters().items()) {
      if (p->IsAssigned()) names.insert(p->Name());
    }
    return names;
  }

  // The values of one attribute of every element of an XML answer, in order.
  static std::vector<std::string> Attributes(const std::string& xml, const std::string& name) {
    std::vector<std::string> values;
    const std::string opening = " " + name + "=\"";
    for (std::size_t at = xml.find(opening); at != std::string::npos;
         at = xml.find(opening, at + 1)) {
      const std::size_t start = at + opening.size();
      values.push_back(xml.substr(start, xml.find('"', start) - start));
    }
    return values;
  }

  // The names of a class's dispatch members in order, each once.
  static std::vector<std::string> MemberNames(const com::Object& o) {
    std::vector<std::string> names;
    for (const com::Member& m : o.GetClassInfo().members()) {
      if (names.empty() || names.back() != m.name) {
        bool seen = false;
        for (const auto& n : names) seen = seen || n == m.name;
        if (!seen) names.push_back(m.name);
      }
    }
    return names;
  }
};

}  // namespace zv::people::testing
