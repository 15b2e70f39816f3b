/*
 * Exercises registering a server library in a registry hive, creating its objects by ProgID,
 * caching its class factories and activating objects inside an activity. The fixture points
 * ZV_REGISTRY at a hive in a temporary directory, registers the test server there and remembers
 * the library's counters. Tests then call RegisterLibrary, RegisterServer and CreateObject and
 * compare how far the counters moved since SetUp. Errors raised by creation are turned into number
 * and description pairs, so they can be compared like other values.
 */
#include "platform/com/server.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/tests/test_server.h"
#include "platform/complus/context.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/processes.h"

namespace zv::com {
namespace {

using automation::Error;
namespace errors = automation::errors;

// Each test gets a fresh hive in its own directory, with the test server
// registered in it, and a factory cache that has seen nothing.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the XXXXXX in place, so the template has to be a writable string, and
    // dir_ is taken from it only afterwards.
    std::string templ = (std::filesystem::temp_directory_path() / "zv_com_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    // Has to precede RegisterLibrary below, so that the classes are written to this test's hive.
    ASSERT_EQ(setenv("ZV_REGISTRY", (dir_ / "registry.reg").c_str(), 1), 0);
    ResetFactoryCache();
    std::string why;
    ASSERT_EQ(RegisterLibrary(ZV_TEST_SERVER_PATH, true, &why), 0) << why;
    // RTLD_NOLOAD yields a handle only for a library that is already in the process, so this finds
    // the very instance RegisterLibrary loaded, not a second one with counters of its own. The
    // handle is never closed, which keeps the library mapped and counters_ valid for the whole
    // test.
    void* lib = dlopen(ZV_TEST_SERVER_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    auto get = reinterpret_cast<ZvTestServerCountersFn>(dlsym(lib, "ZvTestServerCountersGet"));
    ASSERT_NE(get, nullptr);
    counters_ = get();
    // The counters live in the library and keep counting from one test to the next in the same
    // process. Taking their values last, after registration, makes the helpers below start from 0
    // for the test body.
    start_ = Snapshot{counters_->factory_lookups, counters_->activations, counters_->deactivations,
                      counters_->destroyed};
  }
  void TearDown() override {
    // Factories looked up through this test's hive must not answer for the next test, whose hive
    // is a different file.
    ResetFactoryCache();
    unsetenv("ZV_REGISTRY");
    // The error_code overload reports a failed removal without throwing, so leftover files do not
    // fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A difference, not a total: if SetUp saw 7 lookups and the counter now stands at 8, this
  // answers 1.
  int Lookups() const { return counters_->factory_lookups - start_.factory_lookups; }
  int Activations() const { return counters_->activations - start_.activations; }
  int Deactivations() const { return counters_->deactivations - start_.deactivations; }
  int Destroyed() const { return counters_->destroyed - start_.destroyed; }

  // The number and description of the error f raises (0 when none).
  std::pair<std::int32_t, std::string> Caught(const std::function<void()>& f) {
    // Only automation::Error is turned into a value. Another exception type passes through and
    // fails the test.
    try {
      f();
    } catch (const Error& e) {
      return {e.number(), e.description()};
    }
    return {0, ""};
  }

  std::filesystem::path dir_;
  ZvTestServerCounters* counters_ = nullptr;
  // Plain ints, because the atomics themselves cannot be copied; each is loaded once when SetUp
  // fills this in.
  struct Snapshot {
    int factory_lookups, activations, deactivations, destroyed;
  } start_{};
};

TEST_F(ServerTest, RegistrationWritesTheClassKeys) {
  registry::HKEY key = 0;
  ASSERT_EQ(registry::RegOpenKey(registry::HKEY_CLASSES_ROOT, "ZvTest.cWidget", &key), 0);
  std::string path, cls;
  EXPECT_EQ(registry::RegQueryValue(key, "InprocServer32", &path), 0);
  EXPECT_EQ(registry::RegQueryValue(key, "Class", &cls), 0);
  registry::RegCloseKey(key);
  // The hive holds the resolved path of the library, whatever spelling was given to
  // RegisterLibrary.
  EXPECT_EQ(path, std::filesystem::canonical(ZV_TEST_SERVER_PATH).string());
  EXPECT_EQ(cls, "cWidget");
}

TEST_F(ServerTest, CreateObjectLoadsTheRegisteredServer) {
  ObjectPtr w = CreateObject("ZvTest.cWidget");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetClassInfo().name(), "cWidget");
  // Written as "name" and read back as "Name": member names match without regard to case too.
  PutProperty(*w, "name", Variant("left"));
  EXPECT_EQ(GetProperty(*w, "Name"), Variant("left"));
  // ProgIDs match without regard to case, and share the cached factory.
  EXPECT_NE(CreateObject("zvtest.CWIDGET"), nullptr);
  EXPECT_EQ(Lookups(), 1);
}

TEST_F(ServerTest, FactoryIsCachedPerProgId) {
  std::vector<ObjectPtr> rows;
  rows.reserve(100);
  for (int i = 0; i < 100; ++i) rows.push_back(CreateObject("ZvTest.cPlain"));
  EXPECT_EQ(Lookups(), 1);
  // The factory is shared but the objects are not: two creations give two distinct instances.
  EXPECT_NE(rows[0], rows[1]);
  // The vector holds the only references, so clearing it destroys all 100 objects at once.
  rows.clear();
  EXPECT_EQ(Destroyed(), 100);
  // Forgetting the cache asks the (still loaded) library again, once.
  ResetFactoryCache();
  CreateObject("ZvTest.cPlain");
  CreateObject("ZvTest.cPlain");
  EXPECT_EQ(Lookups(), 2);
}

TEST_F(ServerTest, ConcurrentCreationSharesOneFactory) {
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      // The returned reference is dropped at the end of the statement, so each object dies on the
      // thread that made it: 4 threads times 50 objects gives the 200 expected below.
      for (int i = 0; i < 50; ++i) CreateObject("ZvTest.cPlain");
    });
  }
  // Joining first makes the counts final before they are read.
  for (std::thread& t : threads) t.join();
  // Several threads may ask for the factory before it is cached, yet the library must be asked
  // exactly once.
  EXPECT_EQ(Lookups(), 1);
  EXPECT_EQ(Destroyed(), 200);
}

// A thread that keeps creating the same class must still see a class that
// another thread unregistered, and its registration again.
TEST_F(ServerTest, UnregisteringIsSeenByAThreadThatCreatedBefore) {
  // Four one-shot signals force a strict alternation: the worker creates, the main thread
  // unregisters, the worker fails, the main thread registers again, the worker succeeds.
  std::promise<void> created, unregistered, created_again, registered;
  // Needs no lock: only the worker appends, and the main thread reads it after join().
  std::vector<std::int32_t> errors_seen;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) CreateObject("ZvTest.cWidget");
    created.set_value();
    unregistered.get_future().wait();
    errors_seen.push_back(Caught([] { CreateObject("ZvTest.cWidget"); }).first);
    created_again.set_value();
    registered.get_future().wait();
    errors_seen.push_back(Caught([] { CreateObject("ZvTest.cWidget"); }).first);
  });
  created.get_future().wait();
  // EXPECT and not ASSERT from here to the join: an early return would destroy a joinable
  // std::thread, which terminates the process, and would leave the worker waiting.
  EXPECT_EQ(RegisterLibrary(ZV_TEST_SERVER_PATH, false), 0);
  unregistered.set_value();
  created_again.get_future().wait();
  std::string why;
  EXPECT_EQ(RegisterLibrary(ZV_TEST_SERVER_PATH, true, &why), 0) << why;
  registered.set_value();
  worker.join();
  EXPECT_EQ(errors_seen, (std::vector<std::int32_t>{errors::kCannotCreateObject, 0}));
}

TEST_F(ServerTest, WhatCannotBeCreatedIsError429NamingTheProgId) {
  // Registration succeeds although the file does not exist. RegisterServer writes the entries it
  // is given, and the missing library shows only when an object is created.
  ASSERT_EQ(RegisterServer("/nonexistent/libgone.so", {{"ZvTest.cGone", "cGone"}}, true), 0);
  ASSERT_EQ(RegisterServer(ZV_TEST_NOT_A_SERVER_PATH, {{"ZvTest.cNoExport", "cNoExport"}}, true),
            0);
  // The causes differ (no registration, a server that does not deliver, a missing file, a library
  // without the export, a ProgID shaped like a path), but callers see one error number for them
  // all.
  for (const char* progid :
       {"ZvTest.cNothing", "ZvTest.cUnserved", "ZvTest.cRefuses", "ZvTest.cGone",
        "ZvTest.cNoExport", "", "ZvTest.cWidget\\Class", "../ZvTest.cWidget"}) {
    SCOPED_TRACE(progid);
    auto [number, description] = Caught([&] { CreateObject(progid); });
    EXPECT_EQ(number, errors::kCannotCreateObject);
    // rfind with position 0 tests for a prefix: the fixed sentence comes first and the details,
    // with the ProgID, follow.
    EXPECT_EQ(description.rfind("ActiveX component can't create object", 0), 0u) << description;
    EXPECT_NE(description.find(progid), std::string::npos) << description;
  }
  // A ProgID that failed is not cached: registered later, it is found.
  ASSERT_EQ(RegisterServer(ZV_TEST_SERVER_PATH, {{"ZvTest.cGone", "cGone"}}, true), 0);
  EXPECT_EQ(Caught([] { CreateObject("ZvTest.cGone"); }).first, errors::kCannotCreateObject);
  EXPECT_NE(CreateObject("ZvTest.cPlain"), nullptr);
}

TEST_F(ServerTest, UnregisteringForgetsTheClass) {
  // Puts the factory in the cache first, so the failure below proves that unregistering also drops
  // what was cached.
  EXPECT_NE(CreateObject("ZvTest.cWidget"), nullptr);
  ASSERT_EQ(RegisterLibrary(ZV_TEST_SERVER_PATH, false), 0);
  EXPECT_EQ(Caught([] { CreateObject("ZvTest.cWidget"); }).first, errors::kCannotCreateObject);
  registry::HKEY key = 0;
  // The key itself is gone, not merely its values.
  EXPECT_EQ(registry::RegOpenKey(registry::HKEY_CLASSES_ROOT, "ZvTest.cWidget", &key),
            registry::ERROR_FILE_NOT_FOUND);
  // Unregistering twice is no failure.
  EXPECT_EQ(RegisterLibrary(ZV_TEST_SERVER_PATH, false), 0);
}

TEST_F(ServerTest, RegisterLibraryFailures) {
  std::string why;
  EXPECT_EQ(RegisterLibrary((dir_ / "missing.so").string(), true, &why),
            registry::ERROR_FILE_NOT_FOUND);
  EXPECT_NE(why.find("missing.so"), std::string::npos);
  // This library does load but lacks the registration entry point, hence a code of its own and a
  // message that names the missing export.
  EXPECT_EQ(RegisterLibrary(ZV_TEST_NOT_A_SERVER_PATH, true, &why), ERROR_PROC_NOT_FOUND);
  EXPECT_NE(why.find("ZvRegisterServer"), std::string::npos);
  // A file that is no library at all.
  const std::string junk = (dir_ / "junk.so").string();
  FILE* f = fopen(junk.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("not an ELF file", f);
  fclose(f);
  // A file that exists but cannot be loaded gives the same code as a missing one; only the text in
  // why tells them apart.
  EXPECT_EQ(RegisterLibrary(junk, true, &why), registry::ERROR_FILE_NOT_FOUND);
  // A backslash separates keys in a registry path, so a ProgID containing one would name a nested
  // key and is refused.
  EXPECT_EQ(RegisterServer(ZV_TEST_SERVER_PATH, {{"Bad\\ProgID", "x"}}, true),
            registry::ERROR_INVALID_PARAMETER);
}

TEST_F(ServerTest, OutsideAnActivityObjectsAreNotActivated) {
  ObjectPtr w = CreateObject("ZvTest.cWidget");
  EXPECT_EQ(GetProperty(*w, "Activated"), Variant(false));
  // Drops the only reference, so the object is gone before the counters are compared: destroyed
  // once, with no deactivation since it was never activated.
  w.reset();
  EXPECT_EQ(Activations(), 0);
  EXPECT_EQ(Deactivations(), 0);
  EXPECT_EQ(Destroyed(), 1);
}

TEST_F(ServerTest, InsideAnActivityObjectsAreActivatedAndDeactivatedOnRelease) {
  // Must be constructed before the object: its constructor makes a context current on this thread,
  // and without one CreateObject does not activate.
  complus::Activity activity;
  ObjectPtr w = CreateObject("ZvTest.cWidget");
  EXPECT_EQ(GetProperty(*w, "Activated"), Variant(true));
  EXPECT_EQ(Activations(), 1);
  // With two references, releasing the first must change nothing; deactivation belongs to the last
  // release.
  ObjectPtr second_reference = w;
  w.reset();
  EXPECT_EQ(Deactivations(), 0);
  second_reference.reset();
  EXPECT_EQ(Deactivations(), 1);
  EXPECT_EQ(Destroyed(), 1);
  // A class without ObjectControl is created as it is.
  EXPECT_NE(CreateObject("ZvTest.cPlain"), nullptr);
  EXPECT_EQ(Activations(), 1);
}

TEST_F(ServerTest, AFailedActivationDestroysTheObjectAndRaises) {
  complus::Activity activity;
  auto [number, description] = Caught([] { CreateObject("ZvTest.cFailsActivation"); });
  // The component's own number and text come through unchanged, not replaced by
  // kCannotCreateObject as for other failed creations.
  EXPECT_EQ(number, 1234);
  EXPECT_EQ(description, "refused");
  EXPECT_EQ(Destroyed(), 1);
  // An object whose activation failed is destroyed without a deactivation, so the two calls stay
  // paired.
  EXPECT_EQ(Deactivations(), 0);
}

TEST_F(ServerTest, AFailedDeactivationIsIgnoredAndTheObjectStillDies) {
  {
    complus::Activity activity;
    ObjectPtr w = CreateObject("ZvTest.cFailsDeactivation");
    // Releasing a reference has no way to report an error, so the failure stops there; the attempt
    // is still counted below.
    EXPECT_NO_THROW(w.reset());
  }
  EXPECT_EQ(Deactivations(), 1);
  EXPECT_EQ(Destroyed(), 1);
}

TEST_F(ServerTest, AnObjectOutlivingItsActivityIsDeactivatedOnRelease) {
  // Declared outside the block so that it outlives the activity.
  ObjectPtr w;
  {
    complus::Activity activity;
    w = CreateObject("ZvTest.cWidget");
  }
  // Ending an activity ends its transaction and leaves its objects alone, so deactivation still
  // waits for the release.
  EXPECT_EQ(Deactivations(), 0);
  w.reset();
  EXPECT_EQ(Deactivations(), 1);
}

// A copy of a library is another library: unregistering it leaves the
// original's classes, and says there was nothing to unregister. The same file
// by another path is the same library.
TEST_F(ServerTest, UnregisteringTakesOnlyTheClassesThatNameTheLibrary) {
  namespace fs = std::filesystem;
  const std::string original = fs::canonical(ZV_TEST_SERVER_PATH).string();
  const std::string copy = (dir_ / "libcopy.so").string();
  fs::copy_file(original, copy);
  const std::string hive = (dir_ / "registry.reg").string();
  std::string why;
  // A value no call here would report, so reading 0 afterwards shows that RegisterLibrary really
  // wrote the count.
  int classes = 99;
  EXPECT_EQ(RegisterLibrary(copy, false, &why, &classes), 0);
  EXPECT_EQ(classes, 0);
  // Beyond saying that nothing matched, the message names the library that does hold these
  // classes, in registration order.
  EXPECT_EQ(why, "nothing to unregister: no class in " + hive + " names " + copy + "; " + original +
                     " holds ZvTest.cWidget, ZvTest.cPlain, ZvTest.cFailsActivation, "
                     "ZvTest.cFailsDeactivation, ZvTest.cRefuses, ZvTest.cUnserved");
  EXPECT_NE(CreateObject("ZvTest.cWidget"), nullptr);

  // One class registered by a link to the original: the original's still.
  const std::string link = (dir_ / "liblink.so").string();
  fs::create_symlink(original, link);
  // Replaces the path stored for ZvTest.cPlain by the link. The count of 6 below then shows that
  // libraries are compared by the file they resolve to: five classes by the direct path and one by
  // the link.
  ASSERT_EQ(RegisterServer(link, {{"ZvTest.cPlain", "cPlain"}}, true), 0);
  EXPECT_EQ(RegisterLibrary(original, false, &why, &classes), 0);
  EXPECT_EQ(classes, 6);
  why.clear();
  EXPECT_EQ(RegisterLibrary(original, false, &why, &classes), 0) << "twice is no failure";
  EXPECT_EQ(classes, 0);
  // No other library holds the classes now, so the message ends without the "holds" part seen
  // above.
  EXPECT_EQ(why, "nothing to unregister: no class in " + hive + " names " + original);

  // Classes the copy took over are the copy's to unregister.
  ASSERT_EQ(RegisterLibrary(copy, true, &why, &classes), 0) << why;
  EXPECT_EQ(classes, 6);
  // The second registration overwrote the paths, so the original no longer owns a class and must
  // leave the copy's entries in place.
  EXPECT_EQ(RegisterLibrary(original, false, &why, &classes), 0);
  EXPECT_EQ(classes, 0);
  registry::HKEY key = 0;
  ASSERT_EQ(registry::RegOpenKey(registry::HKEY_CLASSES_ROOT, "ZvTest.cWidget", &key), 0);
  std::string path;
  EXPECT_EQ(registry::RegQueryValue(key, "InprocServer32", &path), 0);
  registry::RegCloseKey(key);
  EXPECT_EQ(path, copy);
}

// Every failure of RegisterLibrary names the file that failed and the reason
// in the system's words, and none of them waits (each runs in a child that a
// hang would outlive).
TEST_F(ServerTest, RegisterLibraryNamesTheFileAndTheReason) {
  namespace fs = std::filesystem;
  const std::string original = fs::canonical(ZV_TEST_SERVER_PATH).string();
  const std::string fifo = (dir_ / "fifo").string();
  // Opening a FIFO for reading normally blocks until a writer appears, which is the hang these
  // cases guard against.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder");
  const std::string junk = (dir_ / "junk.so").string();
  std::ofstream(junk) << "not an ELF file";
  const std::string plain = (dir_ / "plain.reg").string();
  std::ofstream(plain) << "[HKEY_USERS\\x]\n";
  struct Case {
    const char* what;
    std::string library;
    std::string hive;  // "" for the test's own
    long code;
    std::string detail;  // how the detail begins
  };
  const Case cases[] = {
      {"no such library", (dir_ / "missing.so").string(), "", registry::ERROR_FILE_NOT_FOUND,
       (dir_ / "missing.so").string() + ": No such file or directory"},
      {"a FIFO for the library", fifo, "", registry::ERROR_FILE_NOT_FOUND,
       fifo + ": is a FIFO, not a library"},
      {"a folder for the library", (dir_ / "folder").string(), "", registry::ERROR_FILE_NOT_FOUND,
       (dir_ / "folder").string() + ": is a folder, not a library"},
      {"a file that is no library", junk, "", registry::ERROR_FILE_NOT_FOUND, junk},
      {"a FIFO for the hive", original, fifo, registry::ERROR_ACCESS_DENIED,
       "registering " + original + " failed with 5: " + fifo + ": is a FIFO, not a registry file"},
      {"a hive without a header", original, plain, registry::ERROR_BADDB,
       "registering " + original + " failed with 1009: " + plain +
           " line 1: no REGEDIT4 header: [HKEY_USERS\\x]; the file is left as it is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(registry::testing::InChild([&] {
                // Changes the environment of the child only, so later cases still see the hive
                // chosen in SetUp.
                if (!c.hive.empty()) setenv("ZV_REGISTRY", c.hive.c_str(), 1);
                std::string why;
                const long rc = RegisterLibrary(c.library, true, &why);
                // Only the beginning of the message is compared. For the junk file that is just
                // its path, as the words after it come from the system's loader.
                if (rc == c.code && why.rfind(c.detail, 0) == 0) return 0;
                std::fprintf(stderr, "code %ld: %s\n", rc, why.c_str());
                return 1;
              }),
              0);
  }
  // A registered path that names a FIFO: creating the class and unregistering
  // the library both answer at once.
  ASSERT_EQ(RegisterServer(fifo, {{"ZvTest.cWidget", "cWidget"}}, true), 0);
  // Distinct return values 1, 2 and 3 tell which step went wrong, since only the number reaches
  // the comparison outside.
  EXPECT_EQ(registry::testing::InChild([&] {
              auto [number, description] = Caught([] { CreateObject("ZvTest.cWidget"); });
              if (number != errors::kCannotCreateObject) return 1;
              if (description.find(fifo + ": is a FIFO") == std::string::npos) return 2;
              int classes = 0;
              // Of the six registered classes ZvTest.cWidget now names the FIFO, so 6 - 1 = 5
              // still belong to the original. Passing nullptr shows that the reason is optional.
              if (RegisterLibrary(original, false, nullptr, &classes) != 0 || classes != 5)
                return 3;
              return 0;
            }),
            0);
}

}  // namespace
}  // namespace zv::com
