// Date: a time value in milliseconds since 1970 (UTC), shown in the player's time zone
// (Engine::utcOffsetMinutes), with the getters, setters and Date.UTC.
#include <chrono>
#include <cstdio>

#include "builtins.h"

namespace nxr::avm1 {

namespace {

constexpr double kMsPerDay = 86400000.0;

// Counts days from 1970-01-01 with a 400-year era scheme that starts each year in March. For
// example, 1970, 0, 1 gives yy=1969, era=4, yoe=369, mp=10, doy=306, doe=135080, and
// 4*146097+135080-719468=0.
double daysFromCivil(double y, double m, double d) {
  // m is 0-based and may be out of range.
  y += std::floor(m / 12);
  // An out-of-range month carries into the year: 13 becomes year+1 and month 1, and -1 becomes
  // year-1 and month 11.
  m = std::fmod(m, 12);
  if (m < 0) m += 12;
  // January and February count as months 10 and 11 of the previous year, so the leap day is the
  // last day of the shifted year.
  const double yy = m < 2 ? y - 1 : y;
  const double era = std::floor(yy / 400);
  const double yoe = yy - era * 400;
  const double mp = m < 2 ? m + 10 : m - 2;
  const double doy = std::floor((153 * mp + 2) / 5) + d - 1;
  const double doe = yoe * 365 + std::floor(yoe / 4) - std::floor(yoe / 100) + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  double year, month, day, weekday, hours, minutes, seconds, ms;
};

// This is the inverse of daysFromCivil. Flooring the day count keeps msInDay in [0, 86400000) for
// times before 1970 too, so -1 becomes 1969-12-31 23:59:59.999.
Civil toCivil(double t) {
  Civil c;
  const double days = std::floor(t / kMsPerDay);
  double msInDay = t - days * kMsPerDay;
  const double z = days + 719468;
  const double era = std::floor(z / 146097);
  const double doe = z - era * 146097;
  const double yoe = std::floor(
      (doe - std::floor(doe / 1460) + std::floor(doe / 36524) - std::floor(doe / 146096)) / 365);
  const double doy = doe - (365 * yoe + std::floor(yoe / 4) - std::floor(yoe / 100));
  const double mp = std::floor((5 * doy + 2) / 153);
  c.day = doy - std::floor((153 * mp + 2) / 5) + 1;
  c.month = mp < 10 ? mp + 2 : mp - 10;
  c.year = yoe + era * 400 + (c.month < 2 ? 1 : 0);
  // Day 0 (1970-01-01) was a Thursday, which is index 4 when Sunday is 0.
  c.weekday = std::fmod(days + 4, 7);
  if (c.weekday < 0) c.weekday += 7;
  c.hours = std::floor(msInDay / 3600000);
  msInDay -= c.hours * 3600000;
  c.minutes = std::floor(msInDay / 60000);
  msInDay -= c.minutes * 60000;
  c.seconds = std::floor(msInDay / 1000);
  c.ms = msInDay - c.seconds * 1000;
  return c;
}

double makeTime(double y, double mo, double d, double h, double mi, double s, double ms) {
  // Only the month is normalised by daysFromCivil. The day, hours and smaller fields simply add
  // up, so day 0 is the last day of the previous month and hour 25 is 1:00 on the next day.
  return (daysFromCivil(y, mo, 1) + d - 1) * kMsPerDay + h * 3600000 + mi * 60000 + s * 1000 + ms;
}

double timeClip(double t) {
  // The limit of 8.64e15 ms is 100,000,000 days either side of 1970. Beyond it, or when the value
  // is not finite, the time becomes NaN.
  if (!std::isfinite(t) || std::fabs(t) > 8.64e15) return std::nan("");
  return t;
}

double offsetMs(Engine& e) { return e.utcOffsetMinutes * 60000.0; }

double timeOf(Object* self) {
  // A missing object, or one without a numeric primitive, reads as an invalid date.
  if (!self || !self->primitive.isNumber()) return std::nan("");
  return self->primitive.asNumber();
}

void setTime(Object* self, double t) {
  if (!self) return;
  self->primitive = Value(timeClip(t));
  self->hasPrimitive = true;
}

double nowMs(Engine& e) {
  // When fixedNow is set, it replaces the system clock for both new Date() and Date().
  if (e.fixedNow) return *e.fixedNow;
  using namespace std::chrono;
  return double(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

Value dateCtor(Activation& act, Object* self, std::span<const Value> args) {
  Engine& e = act.engine;
  if (!self) return Value();
  // This tag is how a later constructor call recognises a Date argument and copies its time
  // instead of converting it to a number.
  self->nativeKind = u"Date";
  if (args.empty()) {
    setTime(self, nowMs(e));
  } else if (args.size() == 1) {
    if (Object* other = args[0].asObject();
        other && other->nativeKind && StringView(other->nativeKind) == u"Date") {
      setTime(self, timeOf(other));
    } else {
      setTime(self, e.toNumber(act, args[0]));
    }
  } else {
    double f[7] = {0, 0, 1, 0, 0, 0, 0};
    for (size_t i = 0; i < 7 && i < args.size(); ++i) f[i] = e.toNumber(act, args[i]);
    // Two-digit years mean 1900–1999, so new Date(99, 0) is January 1999. Year 100 stays as it is.
    if (f[0] >= 0 && f[0] <= 99) f[0] += 1900;
    // The fields are taken as local time, so subtracting the offset stores UTC.
    setTime(self, makeTime(f[0], f[1], f[2], f[3], f[4], f[5], f[6]) - offsetMs(e));
  }
  return Value(self);
}

String formatDate(Engine& e, double t) {
  if (std::isnan(t)) return u"Invalid Date";
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The time is shifted to local before it is split. An offset of -330 minutes prints as GMT-0530.
  const Civil c = toCivil(t + offsetMs(e));
  const int off = e.utcOffsetMinutes;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s %s %d %02d:%02d:%02d GMT%c%02d%02d %d", days[int(c.weekday)],
                months[int(c.month)], int(c.day), int(c.hours), int(c.minutes), int(c.seconds),
                off < 0 ? '-' : '+', std::abs(off) / 60, std::abs(off) % 60, int(c.year));
  return ascii(buf);
}

Value dateCall(Activation& act, Object*, std::span<const Value>) {
  // Date() called as a function ignores its arguments and returns the current time as a string.
  return Value(formatDate(act.engine, nowMs(act.engine)));
}

Value toString(Activation& act, Object* self, std::span<const Value>) {
  return Value(formatDate(act.engine, timeOf(self)));
}

Value valueOf(Activation&, Object* self, std::span<const Value>) { return Value(timeOf(self)); }

enum Field { kYear, kMonth, kDate, kDay, kHours, kMinutes, kSeconds, kMs };

template <int F, bool Utc>
Value getField(Activation& act, Object* self, std::span<const Value>) {
  const double t = timeOf(self);
  // An invalid date answers NaN for every field.
  if (std::isnan(t)) return Value(t);
  const Civil c = toCivil(Utc ? t : t + offsetMs(act.engine));
  switch (F) {
    case kYear:
      return Value(c.year);
    case kMonth:
      return Value(c.month);
    case kDate:
      return Value(c.day);
    case kDay:
      return Value(c.weekday);
    case kHours:
      return Value(c.hours);
    case kMinutes:
      return Value(c.minutes);
    case kSeconds:
      return Value(c.seconds);
    default:
      return Value(c.ms);
  }
}

template <bool Utc>
Value getYear(Activation& act, Object* self, std::span<const Value> args) {
  Value y = getField<kYear, Utc>(act, self, args);
  // Gives the year minus 1900, so 2005 reads as 105. A NaN passes through unchanged.
  return y.isNumber() ? Value(y.asNumber() - 1900) : y;
}

Value getTimezoneOffset(Activation& act, Object*, std::span<const Value>) {
  // The sign is flipped, so a zone 60 minutes ahead of UTC reports -60.
  return Value(double(-act.engine.utcOffsetMinutes));
}

// Setters: F is the first field the arguments set, in the order year, month, date, hours,
// minutes, seconds, milliseconds.
template <int F, bool Utc>
Value setField(Activation& act, Object* self, std::span<const Value> args) {
  Engine& e = act.engine;
  double t = timeOf(self);
  // An invalid date is rebuilt from 1970-01-01 00:00 rather than staying NaN, unless no argument
  // is given.
  if (std::isnan(t)) t = 0;
  const double local = Utc ? t : t + offsetMs(e);
  const Civil c = toCivil(local);
  double f[7] = {c.year, c.month, c.day, c.hours, c.minutes, c.seconds, c.ms};
  // Maps Field to the index in f. kDay has no slot (-1), and the install list binds no setter to
  // it.
  static constexpr int slot[] = {0, 1, 2, -1, 3, 4, 5, 6};
  const int first = slot[F];
  if (args.empty()) {
    // A setter called with no arguments makes the date invalid.
    setTime(self, std::nan(""));
    return Value(std::nan(""));
  }
  // Arguments fill consecutive fields from the first one, and any beyond milliseconds are dropped.
  // setHours(h, m, s, ms) fills f[3] to f[6].
  for (size_t i = 0; i < args.size() && first + int(i) < 7; ++i) {
    f[first + int(i)] = e.toNumber(act, args[i]);
  }
  const double made = makeTime(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
  // Local fields are turned back into UTC before storing, and setTime clips the result.
  setTime(self, Utc ? made : made - offsetMs(e));
  return Value(timeOf(self));
}

Value setYear(Activation& act, Object* self, std::span<const Value> args) {
  // With no argument, setYear returns undefined and leaves the time unchanged.
  if (args.empty()) return Value();
  double y = act.engine.toNumber(act, args[0]);
  if (y >= 0 && y <= 99) y += 1900;
  const Value a[] = {Value(y)};
  return setField<kYear, false>(act, self, a);
}

Value setTimeMethod(Activation& act, Object* self, std::span<const Value> args) {
  setTime(self, args.empty() ? std::nan("") : act.engine.toNumber(act, args[0]));
  return Value(timeOf(self));
}

Value utc(Activation& act, Object*, std::span<const Value> args) {
  // At least a year and a month are needed, and fewer give NaN. The fields are already UTC, so no
  // offset is subtracted.
  if (args.size() < 2) return Value(std::nan(""));
  double f[7] = {0, 0, 1, 0, 0, 0, 0};
  for (size_t i = 0; i < 7 && i < args.size(); ++i) f[i] = act.engine.toNumber(act, args[i]);
  if (f[0] >= 0 && f[0] <= 99) f[0] += 1900;
  return Value(timeClip(makeTime(f[0], f[1], f[2], f[3], f[4], f[5], f[6])));
}

}  // namespace

void installDate(Engine& e) {
  Object* p = e.makeObject();
  e.dateProto = p;
  FunctionObject* ctor = defineClass(e, u"Date", dateCall, dateCtor, p);
  e.defineMethod(ctor, u"UTC", utc);
  const struct {
    const char16_t* name;
    NativeFunction f;
  } methods[] = {
      {u"toString", toString},
      {u"valueOf", valueOf},
      {u"getTime", valueOf},
      {u"getFullYear", getField<kYear, false>},
      {u"getYear", getYear<false>},
      {u"getMonth", getField<kMonth, false>},
      {u"getDate", getField<kDate, false>},
      {u"getDay", getField<kDay, false>},
      {u"getHours", getField<kHours, false>},
      {u"getMinutes", getField<kMinutes, false>},
      {u"getSeconds", getField<kSeconds, false>},
      {u"getMilliseconds", getField<kMs, false>},
      {u"getUTCFullYear", getField<kYear, true>},
      {u"getUTCYear", getYear<true>},
      {u"getUTCMonth", getField<kMonth, true>},
      {u"getUTCDate", getField<kDate, true>},
      {u"getUTCDay", getField<kDay, true>},
      {u"getUTCHours", getField<kHours, true>},
      {u"getUTCMinutes", getField<kMinutes, true>},
      {u"getUTCSeconds", getField<kSeconds, true>},
      {u"getUTCMilliseconds", getField<kMs, true>},
      {u"getTimezoneOffset", getTimezoneOffset},
      {u"setTime", setTimeMethod},
      {u"setYear", setYear},
      {u"setFullYear", setField<kYear, false>},
      {u"setMonth", setField<kMonth, false>},
      {u"setDate", setField<kDate, false>},
      {u"setHours", setField<kHours, false>},
      {u"setMinutes", setField<kMinutes, false>},
      {u"setSeconds", setField<kSeconds, false>},
      {u"setMilliseconds", setField<kMs, false>},
      {u"setUTCFullYear", setField<kYear, true>},
      {u"setUTCMonth", setField<kMonth, true>},
      {u"setUTCDate", setField<kDate, true>},
      {u"setUTCHours", setField<kHours, true>},
      {u"setUTCMinutes", setField<kMinutes, true>},
      {u"setUTCSeconds", setField<kSeconds, true>},
      {u"setUTCMilliseconds", setField<kMs, true>},
  };
  // getTime and valueOf share one native, so both return the stored millisecond value.
  for (const auto& m : methods) e.defineMethod(p, m.name, m.f);
}

}  // namespace nxr::avm1
