/*
 * Builds log values that hold a group or ready-made JSON, and writes any value by visiting its
 * variant with one lambda per alternative, a group calling AppendTo again for its members so that
 * nested groups become nested objects.
 */
#include "internal/log/value.h"

#include <cmath>

#include "internal/json/writer.h"

namespace pomly::log {

namespace {

// Joins several lambdas into one callable from which std::visit picks by the type held. Every
// number type has its own exact match, so a bool isn't written as an integer.
template <class... Fs>
struct overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
overloaded(Fs...) -> overloaded<Fs...>;

}  // namespace

Value Value::Group(std::vector<Attr> attrs) {
  Value v;
  v.v_ = std::move(attrs);
  return v;
}

Value Value::Json(std::string encoded) {
  Value v;
  v.v_ = Raw{std::move(encoded)};
  return v;
}

void Value::AppendTo(json::Writer& w) const {
  std::visit(overloaded{
                 [&](const std::string& s) { w.String(s); },
                 [&](int64_t n) { w.Int(n); },
                 [&](uint64_t n) { w.Uint(n); },
                 [&](bool b) { w.Bool(b); },
                 [&](double x) {
                   if (std::isnan(x)) {
                     w.String("NaN");
                   } else if (std::isinf(x)) {
                     w.String(x > 0 ? "+Inf" : "-Inf");
                   } else {
                     w.Double(x);
                   }
                 },
                 [&](const timeutil::Instant& t) { w.String(timeutil::FormatRFC3339Nano(t)); },
                 [&](timeutil::Duration d) { w.Int(d.count()); },
                 [&](const Raw& raw) { w.Raw(raw.encoded); },
                 [&](const std::vector<Attr>& attrs) {
                   // Members keep the vector's order, and an empty group still opens and closes an
                   // object.
                   w.BeginObject();
                   for (const Attr& a : attrs) {
                     w.Key(a.key);
                     a.value.AppendTo(w);
                   }
                   w.EndObject();
                 },
             },
             v_);
}

}  // namespace pomly::log
