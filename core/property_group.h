// The property groups: a client's own named groups of its properties, each
// divided further into property subgroups. cPropertyGroup follows the entity
// contract with date values and no NullFlags; cPropertyGroups follows the
// collection contract and finds a client's groups, or a group by its name.
//
// Both keep the command of an operation, and with it the connection the
// command opened, until their next operation, deactivation or destruction;
// only the search by name releases its command at its end.
//
// Objects are used by one thread at a time.
#pragma once

#include "core/collection.h"
#include "core/entity.h"

namespace zv::core {

class cPropertyGroup final : public EntityObject {
 public:
  cPropertyGroup();
};

class cPropertyGroups final : public EntityCollection {
 public:
  cPropertyGroups();

  // Loads the groups of the client ClientID (a text, sent as it is) named
  // PropertyGroup, then releases the command. A failure raises the data
  // layer's error, unlogged, and leaves the list empty and the command held.
  void LoadByPropertyGroupClientID(const Text& PropertyGroup, const Text& ClientID);
};

}  // namespace zv::core
