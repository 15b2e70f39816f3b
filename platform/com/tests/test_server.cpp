// A small in-process server for the component tests: a class that hears of
// its activation, a plain one, and classes that fail in each way a server can.
#include "platform/com/tests/test_server.h"

#include <strings.h>

#include <cstring>
#include <span>

#include "platform/com/class_builder.h"
#include "platform/com/server.h"
#include "platform/complus/context.h"

namespace {

using zv::automation::Error;
using zv::com::Arg;
using zv::com::ClassBuilder;
using zv::com::ClassInfo;
using zv::com::Variant;

// Shared by the widget classes, cPlain and the factory lookup. Nothing in the server sets them
// back, so a test has to compare with values it read beforehand.
ZvTestServerCounters g_counters;

class cWidget : public zv::com::Object, public zv::complus::ObjectControl {
 public:
  ~cWidget() override { ++g_counters.destroyed; }
  const ClassInfo& GetClassInfo() const override {
    // Built on the first call and kept, so the returned reference stays valid. The two failing
    // classes inherit this method and so also describe themselves as cWidget.
    static const ClassInfo info =
        ClassBuilder<cWidget>("cWidget")
            .Property("Name", &cWidget::name_)
            .ReadOnly("Activated", &cWidget::activated_)
            .Method("Echo", [](cWidget&, std::span<Variant> a) { return Arg(a, 0); })
            .Build();
    return info;
  }
  void ObjectControl_Activate() override {
    // Checked before anything changes: activated outside an activity, the widget throws error 91
    // with Activated still false and the count untouched.
    if (!zv::complus::GetObjectContext()) throw zv::automation::MakeError(91);
    activated_ = true;
    ++g_counters.activations;
  }
  void ObjectControl_Deactivate() override { ++g_counters.deactivations; }
  bool ObjectControl_CanBePooled() override { return false; }

 private:
  std::string name_;
  bool activated_ = false;
};

class cPlain : public zv::com::Object {
 public:
  ~cPlain() override { ++g_counters.destroyed; }
  const ClassInfo& GetClassInfo() const override {
    static const ClassInfo info = ClassBuilder<cPlain>("cPlain").Build();
    return info;
  }
};

// Its override replaces the widget's, so a refused activation leaves the activations count and
// Activated as they were, while the inherited destructor still counts the object.
class cFailsActivation : public cWidget {
 public:
  void ObjectControl_Activate() override { throw Error(1234, "cFailsActivation", "refused"); }
};

class cFailsDeactivation : public cWidget {
 public:
  void ObjectControl_Deactivate() override {
    // Counted before the throw, so a test can tell that deactivation was tried although it failed.
    ++g_counters.deactivations;
    throw Error(4321, "cFailsDeactivation", "cannot release");
  }
};

class Refuses : public zv::com::ClassFactory {
 public:
  // The lookup for this class succeeds and only the creation comes back empty, unlike an unknown
  // ProgID, whose lookup already answers null.
  std::unique_ptr<zv::com::Object> CreateInstance() override { return nullptr; }
};

// The lookup hands out plain pointers to these statics, so a caller must not delete them.
zv::com::DefaultFactory<cWidget> g_widget;
zv::com::DefaultFactory<cPlain> g_plain;
zv::com::DefaultFactory<cFailsActivation> g_fails_activation;
zv::com::DefaultFactory<cFailsDeactivation> g_fails_deactivation;
Refuses g_refuses;

}  // namespace

ZV_SERVER_EXPORT zv::com::ClassFactory* ZvGetClassFactory(const char* progid) {
  ++g_counters.factory_lookups;
  struct Entry {
    const char* progid;
    zv::com::ClassFactory* factory;
  };
  static const Entry kEntries[] = {
      {"ZvTest.cWidget", &g_widget},
      {"ZvTest.cPlain", &g_plain},
      {"ZvTest.cFailsActivation", &g_fails_activation},
      {"ZvTest.cFailsDeactivation", &g_fails_deactivation},
      {"ZvTest.cRefuses", &g_refuses},
  };
  for (const Entry& e : kEntries) {
    // Case is ignored: "zvtest.CWIDGET" finds g_widget too. progid must not be null.
    if (strcasecmp(e.progid, progid) == 0) return e.factory;
  }
  return nullptr;  // ZvTest.cUnserved is registered but not served
}

// A nonzero flag registers, zero unregisters. The ProgIDs here and in the lookup table are kept by
// hand and must match, cUnserved aside.
ZV_SERVER_EXPORT int ZvRegisterServer(const char* library_path, int register_not_unregister) {
  return static_cast<int>(
      zv::com::RegisterServer(library_path,
                              {{"ZvTest.cWidget", "cWidget"},
                               {"ZvTest.cPlain", "cPlain"},
                               {"ZvTest.cFailsActivation", "cFailsActivation"},
                               {"ZvTest.cFailsDeactivation", "cFailsDeactivation"},
                               {"ZvTest.cRefuses", "cRefuses"},
                               {"ZvTest.cUnserved", "cUnserved"}},
                              register_not_unregister != 0));
}

ZV_SERVER_EXPORT ZvTestServerCounters* ZvTestServerCountersGet() {
  return &g_counters;
}
