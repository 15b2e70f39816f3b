#include "platform/com/object.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation/conversions.h"
#include "platform/com/class_builder.h"
#include "platform/complus/context.h"

namespace zv::com {
namespace {

using automation::Currency;
using automation::Error;
using automation::ToLong;
using automation::ToText;
namespace errors = automation::errors;

// A class in the shape of a business object: a property over a field, a
// method with an optional argument whose default applies when it is left out,
// a method that writes its argument back by reference, and an indexed property.
class cAccount : public Object {
 public:
  const ClassInfo& GetClassInfo() const override {
    // Built once and shared by the instances, so the handlers receive the object as self and must
    // not capture one.
    static const ClassInfo info =
        ClassBuilder<cAccount>("cAccount")
            .Property("Owner", &cAccount::owner_)
            .Property("Balance", &cAccount::balance_)
            .Method("Deposit",
                    [](cAccount& self, std::span<Variant> a) {
                      // Deposit(Amount, Optional Times = 1) As Long
                      const std::int32_t times = ToLong(ArgOr(a, 1, Variant(1)));
                      // Works on whole ten-thousandths, so no fraction is lost: "10.5" becomes
                      // 105000 and is then multiplied by the Long count.
                      self.balance_.scaled +=
                          automation::ToCurrency(RequiredArg(a, 0)).scaled * times;
                      // The result is the running number of deposits, which lets tests tell
                      // successive calls apart.
                      return ++self.deposits_;
                    })
            .Method("TakeBalance",
                    [](cAccount& self, std::span<Variant> a) {
                      // TakeBalance(ByRef Into): hands the balance out, leaves 0.
                      SetByRef(a, 0, Variant(self.balance_));
                      // Cleared only after the old balance has been handed out; the other order
                      // would hand out 0. It is cleared even when the caller passed no argument to
                      // write into.
                      self.balance_ = Currency{};
                    })
            .Get("Note",
                 [](cAccount& self, std::span<Variant> a) {
                   // The index is zero-based, and at() bounds it to the three entries that notes_
                   // starts with.
                   return self.notes_.at(static_cast<std::size_t>(ToLong(RequiredArg(a, 0))));
                 })
            .Put("Note",
                 [](cAccount& self, std::span<Variant> a) {
                   // A put receives the index first and the new value as the last argument.
                   self.notes_.at(static_cast<std::size_t>(ToLong(a[0]))) = ToText(a.back());
                 })
            .Get("Describe", &cAccount::Describe)
            .Default()
            .Build();
    return info;
  }
  Text Describe() { return owner_ + ": " + automation::FormatCurrency(balance_); }

  Text owner_;
  // Held as an integer scaled by 10000, so 15.5 is 155000.
  Currency balance_;
  std::int32_t deposits_ = 0;
  std::vector<Text> notes_ = {"", "", ""};
};

// Catches Error only, so an exception of another type still fails the calling test.
std::int32_t ErrorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.number();
  }
  return 0;
}

TEST(ObjectTest, LateBoundCallWithOptionalArguments) {
  cAccount acct;
  // The trailing optional argument left out, then passed as Missing, then given.
  EXPECT_EQ(CallMethod(acct, "Deposit", {Variant("10.5")}), Variant(1));
  // Missing in the optional place means the default of 1, so this adds 20000.
  EXPECT_EQ(CallMethod(acct, "Deposit", {Variant(2), Variant::Missing()}), Variant(2));
  EXPECT_EQ(CallMethod(acct, "Deposit", {Variant(1), Variant(3)}), Variant(3));
  // 105000 + 20000 + 1 * 30000 * 3 deposits nothing more: the sum is 105000 for 10.5, 20000 for 2
  // and 30000 for 1 taken three times.
  EXPECT_EQ(acct.balance_.scaled, 155000);
  // The required one left out.
  EXPECT_EQ(ErrorNumber([&] { CallMethod(acct, "Deposit"); }), errors::kArgumentNotOptional);
}

TEST(ObjectTest, ByReferenceArgumentsAreWrittenBack) {
  cAccount acct;
  acct.balance_ = Currency{42000};
  // The arguments sit in a named vector because the handler's write is read back from it after the
  // call.
  std::vector<Variant> args = {Variant()};
  Invoke(acct, "TakeBalance", MemberKind::Method, args);
  EXPECT_EQ(args[0], Variant(Currency{42000}));
  EXPECT_EQ(acct.balance_.scaled, 0);
  // Left out, there is nothing to write back into, and that is no error.
  EXPECT_NO_THROW(CallMethod(acct, "TakeBalance"));
}

TEST(ObjectTest, NamesMatchWithoutRegardToCase) {
  cAccount acct;
  PutProperty(acct, "OWNER", Variant("Ann"));
  EXPECT_EQ(GetProperty(acct, "owner"), Variant("Ann"));
  EXPECT_EQ(GetProperty(acct, "Owner"), Variant("Ann"));
  // A property put converts by the automation rules.
  PutProperty(acct, "balance", Variant("12.34567"));
  // 12.34567 is 123456.7 ten-thousandths, which rounds to 123457.
  EXPECT_EQ(acct.balance_.scaled, 123457);
  // A get and a call without arguments are the same request.
  EXPECT_EQ(CallMethod(acct, "describe"), Variant("Ann: 12.3457"));
  // A method can be reached by a property get as well, with its argument; this is the first
  // deposit, hence 1.
  EXPECT_EQ(GetProperty(acct, "DEPOSIT", {Variant(1)}), Variant(1));
}

TEST(ObjectTest, IndexedPropertyPutTakesTheValueLast) {
  cAccount acct;
  // The index list is passed apart from the value, and the handler sees them joined as index 1,
  // then "second".
  PutProperty(acct, "Note", Variant("second"), {Variant(1)});
  // A Double index works because the handler converts it with ToLong.
  EXPECT_EQ(GetProperty(acct, "Note", {Variant(1.0)}), Variant("second"));
  EXPECT_EQ(acct.notes_[1], "second");
}

TEST(ObjectTest, UnknownMemberIsError438) {
  cAccount acct;
  try {
    CallMethod(acct, "Withdraw");
    // Reached only if the call did not raise.
    FAIL() << "an unknown member was called";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), errors::kObjectDoesNotSupport);
    EXPECT_NE(e.description().find("Withdraw"), std::string::npos);
  }
  // A read-only property has no put; Describe is only a get.
  EXPECT_EQ(ErrorNumber([&] { PutProperty(acct, "Describe", Variant("x")); }),
            errors::kObjectDoesNotSupport);
  // An empty name is an unknown member; it does not fall back to the default member Describe.
  EXPECT_EQ(ErrorNumber([&] { GetProperty(acct, ""); }), errors::kObjectDoesNotSupport);
  // A failed put converts nothing.
  EXPECT_EQ(ErrorNumber([&] { PutProperty(acct, "Balance", Variant("lots")); }),
            errors::kTypeMismatch);
  // "lots" fails in the conversion, before the field is assigned, so the balance keeps its initial
  // 0.
  EXPECT_EQ(acct.balance_.scaled, 0);
}

TEST(ObjectTest, DispatchIdsFollowTheOrderOfNames) {
  cAccount acct;
  const ClassInfo& info = acct.GetClassInfo();
  EXPECT_EQ(info.name(), "cAccount");
  EXPECT_EQ(info.interface_name(), "_cAccount");
  // Owner get/put share 1, Balance 2, Deposit 3, TakeBalance 4, Note 5,
  // Describe is the default member.
  EXPECT_EQ(info.Find("owner", MemberKind::PropertyGet)->dispid, 1);
  EXPECT_EQ(info.Find("owner", MemberKind::PropertyPut)->dispid, 1);
  EXPECT_EQ(info.Find("Note", MemberKind::PropertyPut)->dispid, 5);
  EXPECT_EQ(info.Find("Describe", MemberKind::PropertyGet)->dispid, DISPID_VALUE);
  // Lookup by id also takes the kind, since a get and a put can share one id.
  EXPECT_EQ(info.FindDispid(3, MemberKind::Method)->name, "Deposit");
  acct.owner_ = "Bo";
  // Id DISPID_VALUE runs Describe without naming it; a zero balance is formatted without decimals.
  EXPECT_EQ(InvokeDispid(acct, DISPID_VALUE, MemberKind::PropertyGet, {}), Variant("Bo: 0"));
  // One letter too many and one too few: a name must match in full, not by prefix.
  EXPECT_EQ(info.Find("Deposits", MemberKind::Method), nullptr);
  EXPECT_EQ(info.Find("Deposi", MemberKind::Method), nullptr);
  // No enumerator member here.
  EXPECT_EQ(ErrorNumber([&] { ForEach(acct, [](const Variant&) {}); }),
            errors::kObjectDoesNotSupport);
}

TEST(ObjectTest, EveryMemberIsFoundByItsNameInAnyCaseAndTheFirstOfTwinsWins) {
  // Lookup in a class without members must end in a plain null.
  EXPECT_EQ(ClassInfo("cEmpty", "_cEmpty", {}).Find("Any", MemberKind::Method), nullptr);
  std::vector<Member> members;
  for (int i = 0; i < 300; ++i) {
    // The id equals the loop number, so a found id shows which entry was hit. The handlers are
    // null because these members are looked up but not invoked.
    members.push_back({"Member" + std::to_string(i), MemberKind::PropertyGet, i, nullptr});
    members.push_back({"Member" + std::to_string(i), MemberKind::PropertyPut, i, nullptr});
  }
  // Differs from Member7 only in case; its id 1000 would show up in the loop below if it replaced
  // the first one.
  members.push_back({"MEMBER7", MemberKind::PropertyGet, 1000, nullptr});  // a later twin
  const ClassInfo info("cMany", "_cMany", members);
  for (int i = 0; i < 300; ++i) {
    const std::string name = "member" + std::to_string(i);
    ASSERT_NE(info.Find(name, MemberKind::PropertyGet), nullptr) << name;
    EXPECT_EQ(info.Find(name, MemberKind::PropertyGet)->dispid, i);
    EXPECT_EQ(info.Find("MEMBER" + std::to_string(i), MemberKind::PropertyPut)->dispid, i);
    EXPECT_EQ(info.Find(name, MemberKind::Method), nullptr);
  }
  EXPECT_EQ(info.Find("Member300", MemberKind::PropertyGet), nullptr);
  EXPECT_EQ(info.Find("Member", MemberKind::PropertyGet), nullptr);
  // 300 gets, 300 puts and the twin: the duplicate is kept in the list although Find does not
  // return it.
  EXPECT_EQ(info.members().size(), 601u);
}

TEST(ObjectTest, ToObjectAndTypeName) {
  auto acct = std::make_shared<cAccount>();
  // The same object comes back, not a copy.
  EXPECT_EQ(ToObject(Variant(acct)), acct);
  EXPECT_EQ(TypeName(Variant(acct)), "cAccount");
  EXPECT_EQ(TypeName(Variant(ObjectPtr())), "Nothing");
  EXPECT_EQ(TypeName(Variant(3)), "Long");
  // An empty Variant and a null object both count as no object set, while a number is a type
  // mismatch.
  EXPECT_EQ(ErrorNumber([] { ToObject(Variant()); }), errors::kObjectNotSet);
  EXPECT_EQ(ErrorNumber([] { ToObject(Variant(ObjectPtr())); }), errors::kObjectNotSet);
  EXPECT_EQ(ErrorNumber([] { ToObject(Variant(5)); }), errors::kTypeMismatch);
}

TEST(ObjectTest, ArgumentHelpers) {
  std::vector<Variant> args = {Variant(1), Variant::Missing()};
  EXPECT_EQ(Arg(args, 0), Variant(1));
  EXPECT_TRUE(Arg(args, 1).IsMissing());
  // An index past the end reads as Missing, so handlers need not check the argument count first.
  EXPECT_TRUE(Arg(args, 7).IsMissing());
  EXPECT_EQ(ArgOr(args, 1, Variant("d")), Variant("d"));
  EXPECT_EQ(ArgOr(args, 0, Variant("d")), Variant(1));
  EXPECT_EQ(ErrorNumber([&] { RequiredArg(args, 1); }), errors::kArgumentNotOptional);
  // Slot 1 exists, so its Missing is overwritten; index 5 does not, so that write is dropped and
  // the vector does not grow.
  SetByRef(args, 1, Variant("out"));
  SetByRef(args, 5, Variant("nowhere"));
  EXPECT_EQ(args.size(), 2u);
  EXPECT_EQ(args[1], Variant("out"));
}

TEST(ObjectTest, EnumeratorLateBound) {
  auto e = std::make_shared<Enumerator>(std::vector<Variant>{Variant(1), Variant(2)});
  // One slot for Next to write the element into; the return value only says whether there was one.
  std::vector<Variant> out = {Variant()};
  EXPECT_EQ(Invoke(*e, "next", MemberKind::Method, out), Variant(true));
  EXPECT_EQ(out[0], Variant(1));
  EXPECT_EQ(Invoke(*e, "Next", MemberKind::Method, out), Variant(true));
  EXPECT_EQ(out[0], Variant(2));
  EXPECT_EQ(Invoke(*e, "Next", MemberKind::Method, out), Variant(false));
  // At the end Next returns False and leaves the slot with the previous element.
  EXPECT_EQ(out[0], Variant(2));
  CallMethod(*e, "Reset");
  Variant first;
  // After Reset the direct call starts at the first element again, so both ways of calling share
  // one position.
  EXPECT_TRUE(e->Next(&first));
  EXPECT_EQ(first, Variant(1));
}

// An object that binds itself to an activity, as a component that takes its
// activity's context does, with one member that checks the entry itself
// inside a handler of its own, which reports any failure as error 1001.
class cTeller : public Object {
 public:
  const ClassInfo& GetClassInfo() const override {
    static const ClassInfo info = [] {
      ClassInfo built = ClassBuilder<cTeller>("cTeller")
                            .Property("Owner", &cTeller::owner_)
                            .Get("Describe", [](cTeller& self) { return self.owner_; })
                            .Default()
                            .Build();
      std::vector<Member> members = built.members();
      members.push_back(
          {"Audit", MemberKind::Method, 3,
           [](Object& self, std::span<Variant>) -> Variant {
             auto& teller = static_cast<cTeller&>(self);
             ++teller.audits_begun_;
             try {
               teller.RequireEntry();
               return Variant(true);
             } catch (const Error& e) {
               throw Error(1001, "Teller.Audit", e.description());
             }
           },
           false, true});
      return ClassInfo("cTeller", "_cTeller", std::move(members));
    }();
    return info;
  }
  void Bind(complus::ObjectContext* context) { BindActivity(context); }

  Text owner_ = "Ann";
  int audits_begun_ = 0;
};

// A late-bound call reaches an object bound to an activity only on the
// activity's thread while the activity lasts; anywhere else, or afterwards,
// it is refused before the member runs, whichever way the member is named,
// and a refusal from another thread dooms the activity. A member that checks
// the entry itself is run, and refuses in its own handler. An unbound object
// serves every thread.
TEST(ObjectTest, AnObjectBoundToAnActivityIsEnteredOnlyOnItsThreadWhileItLasts) {
  cTeller teller;
  auto activity = std::make_unique<complus::Activity>();
  teller.Bind(activity->context().get());
  const struct Case {
    const char* what;
    std::function<void()> call;
  } calls[] = {
      {"a get", [&] { GetProperty(teller, "Owner"); }},
      {"a put", [&] { PutProperty(teller, "Owner", Variant("Bob")); }},
      {"a method found as a get", [&] { CallMethod(teller, "Describe"); }},
      {"the default member by its id",
       [&] { InvokeDispid(teller, DISPID_VALUE, MemberKind::PropertyGet, {}); }},
  };
  auto refusal = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const Error& e) {
      return automation::Hex(e.number()) + " " + e.description();
    }
    return std::string("ran");
  };
  for (const Case& c : calls) {
    EXPECT_NO_THROW(c.call()) << c.what;
    std::string elsewhere;
    std::thread([&] { elsewhere = refusal(c.call); }).join();
    EXPECT_EQ(elsewhere.rfind("8001010E This object was activated in an activity of another thread",
                              0),
              0u)
        << c.what << ": " << elsewhere;
  }
  EXPECT_EQ(teller.owner_, "Bob");  // the put of this thread only
  EXPECT_TRUE(activity->context()->IsAborted());

  std::string audit;
  std::thread([&] { audit = refusal([&] { CallMethod(teller, "Audit"); }); }).join();
  EXPECT_EQ(audit.rfind("3E9 This object was activated in an activity of another thread", 0), 0u)
      << audit;
  EXPECT_EQ(teller.audits_begun_, 1);

  activity->End();
  for (const Case& c : calls) {
    EXPECT_NE(refusal(c.call).find("activity that has ended"), std::string::npos) << c.what;
  }
  activity.reset();
  teller.Bind(nullptr);
  std::thread([&] {
    PutProperty(teller, "Owner", Variant("Cy"));
    EXPECT_EQ(CallMethod(teller, "Audit"), Variant(true));
  }).join();
  EXPECT_EQ(teller.owner_, "Cy");
}

}  // namespace
}  // namespace zv::com
