// Pellorin's one class, Class1 (ProgID "Pellorin.Class1", dual interface _Class1):
// its method `test` shows the message box "hey" and returns when the user has closed
// it. The class has no state; an object lives in the apartment of the thread that
// created it and is called on that thread, the one that shows the box.
#pragma once

#include "platform/com/object.h"

namespace pellorin {

class Class1 final : public zv::com::Object {
 public:
  Class1() = default;
  const zv::com::ClassInfo& GetClassInfo() const override;

  // Shows a modal message box with the text "hey", one OK button and no icon, captioned
  // with the library's title, and returns once it is closed, whichever way. The
  // presenter's error when no box can be shown.
  void test();
};

}  // namespace pellorin
