// The library's COM face: the dispatch interface _Tplan, the class factory and the
// self-registration of "Kestrune.Tplan".
#include "platform/com/server.h"

#include <strings.h>

#include "platform/automation/conversions.h"
#include "platform/automation/error.h"
#include "platform/registry/registry.h"
#include "timeplan/tplan.h"

namespace zv::kestrune {

namespace {

using automation::Variant;
using com::Member;
using com::MemberKind;

// Argument `i` as the caller passed it; a required argument left out is error 449.
const Variant& Arg(std::span<Variant> args, std::size_t i) {
  // An index past the end counts the same as an argument passed as missing, so a caller that stops
  // early and one that leaves a gap get the same error.
  if (i >= args.size() || args[i].IsMissing()) {
    throw automation::MakeError(automation::errors::kArgumentNotOptional);
  }
  return args[i];
}

// The conversion raises on a value outside 16 bits: 70000 as the last argument of DrawCat ends in
// an overflow error before anything is drawn.
std::int16_t Int(std::span<Variant> args, std::size_t i) {
  return automation::ToInteger(Arg(args, i));
}
std::int32_t Lng(std::span<Variant> args, std::size_t i) {
  return automation::ToLong(Arg(args, i));
}
Text Str(std::span<Variant> args, std::size_t i) {
  return automation::ToText(Arg(args, i));
}
Date Dat(std::span<Variant> args, std::size_t i) {
  return automation::ToDate(Arg(args, i));
}

// The cast is not checked at run time. It holds because the table using it comes from
// Tplan::GetClassInfo, so a member must be invoked on a Tplan.
Tplan& Self(com::Object& o) {
  return static_cast<Tplan&>(o);
}

// A method without a result, or a property's setter.
Member Sub(std::string name, std::int32_t dispid,
           std::function<void(Tplan&, std::span<Variant>)> body,
           MemberKind kind = MemberKind::Method) {
  // The body is moved into the closure, which lets it live on in the static table after this call.
  // The empty Variant stands for "no result".
  return Member{std::move(name), kind, dispid,
                [body = std::move(body)](com::Object& o, std::span<Variant> args) {
                  body(Self(o), args);
                  return Variant();
                }};
}

}  // namespace

// Getter and setter of a property share one dispid (4 for TerminNr, 7 for THeight) and differ only
// in kind, so a pair has to keep the same number. The table is built on the first call and shared
// by all Tplan objects.
const com::ClassInfo& Tplan::GetClassInfo() const {
  // Every argument arrives by reference and is left as it came.
  static const com::ClassInfo kInfo(
      "Tplan", "_Tplan",
      {
          Member{"Piece", MemberKind::Method, 1,
                 [](com::Object& o, std::span<Variant> a) {
                   return Variant(Self(o).Piece(Str(a, 0), Str(a, 1), Int(a, 2)));
                 }},
          Sub("DrawTerm", 2,
              [](Tplan& t, std::span<Variant> a) {
                // All seven arguments are converted before DrawTerm runs, so a missing or
                // unconvertible one leaves the plan untouched. C++ does not fix the order of the
                // conversions: with two bad arguments either error may surface.
                t.DrawTerm(Int(a, 0), Dat(a, 1), Dat(a, 2), Int(a, 3), Lng(a, 4), Lng(a, 5),
                           Str(a, 6));
              }),
          Sub("Clear", 3, [](Tplan& t, std::span<Variant>) { t.Clear(); }),
          Member{"TerminNr", MemberKind::PropertyGet, 4,
                 [](com::Object& o, std::span<Variant>) { return Variant(Self(o).TerminNr()); }},
          Sub(
              "TerminNr", 4, [](Tplan& t, std::span<Variant> a) { t.SetTerminNr(Int(a, 0)); },
              MemberKind::PropertyPut),
          Sub("DrawCat", 5,
              [](Tplan& t, std::span<Variant> a) {
                t.DrawCat(Int(a, 0), Str(a, 1), Lng(a, 2), Lng(a, 3), Int(a, 4));
              }),
          Sub("DrawScale", 6, [](Tplan& t, std::span<Variant> a) { t.DrawScale(Int(a, 0)); }),
          Member{"THeight", MemberKind::PropertyGet, 7,
                 [](com::Object& o, std::span<Variant>) { return Variant(Self(o).THeight()); }},
          Sub(
              "THeight", 7, [](Tplan& t, std::span<Variant> a) { t.SetTHeight(Lng(a, 0)); },
              MemberKind::PropertyPut),
          Sub("SetCatLines", 8, [](Tplan& t, std::span<Variant>) { t.SetCatLines(); }),
      });
  return kInfo;
}

}  // namespace zv::kestrune

// Each matching call returns the address of the same static factory, which the caller must not
// delete. The ProgID is compared without regard to case; null or another name gives null.
ZV_SERVER_EXPORT zv::com::ClassFactory* ZvGetClassFactory(const char* progid) {
  static zv::com::DefaultFactory<zv::kestrune::Tplan> factory;
  if (progid == nullptr ||
      strcasecmp(progid, std::string(zv::kestrune::Tplan::kProgId).c_str()) != 0) {
    return nullptr;
  }
  return &factory;
}

// Any nonzero flag registers and 0 unregisters; a null path is refused before the registry is
// touched.
ZV_SERVER_EXPORT int ZvRegisterServer(const char* library_path, int register_not_unregister) {
  if (library_path == nullptr) return zv::registry::ERROR_INVALID_PARAMETER;
  return static_cast<int>(
      zv::com::RegisterServer(library_path, {{std::string(zv::kestrune::Tplan::kProgId), "Tplan"}},
                              register_not_unregister != 0));
}
