// Calendar arithmetic is the standard library's (sys_days and
// year_month_day); the readers are small hand-written scanners, one per
// form, each taking the whole text or failing.

#include "transforms/unix_time.h"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <optional>
#include <vector>

#include "text/white_space.h"

namespace transforms {
namespace {

// Nanoseconds of the whole range (years 1 to 9999, and numbers of up to 19
// digits in any unit) overflow 64 bits.
__extension__ typedef __int128 Nanos;
constexpr Nanos kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kSecondsPerDay = 86'400;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Splits a count of nanoseconds so that nanos always lies in 0 to 999,999,999 and seconds is
// rounded down, also before 1970. C++ division rounds toward zero, so a negative remainder is
// moved up by one second: -1,500,000,000 first gives -1 and -500,000,000, then -2 and 500,000,000.
Instant fromNanos(Nanos total) {
  Nanos seconds = total / kNanosPerSecond;
  Nanos rest = total % kNanosPerSecond;
  if (rest < 0) {
    rest += kNanosPerSecond;
    --seconds;
  }
  // The cast keeps the value for what parseUnixNumber passes in: its totals stay below 10^20
  // nanoseconds, which is below 10^11 seconds.
  return {static_cast<std::int64_t>(seconds), static_cast<std::uint32_t>(rest)};
}

// ".123" for 123,000,000 nanoseconds; "" for none.
std::string fraction(std::uint32_t nanos) {
  if (nanos == 0) return {};
  // Padding to nine digits keeps the zeros after the point: 5,000,000 becomes "005000000" and then
  // ".005". Some digit is not zero here, so the loop that strips zeros stops before the string is
  // empty.
  std::string digits = fmt::format("{:09}", nanos);
  while (digits.back() == '0') digits.pop_back();
  return "." + digits;
}

// The days since 1970 of a valid date, or nothing.
std::optional<std::int64_t> daysOf(int year, unsigned month, unsigned day) {
  const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{month},
                                        std::chrono::day{day}};
  // ok() knows the length of each month and the leap years, so 2023-02-29 ends here. Without the
  // test, sys_days would turn such a day into one of the next month.
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days{ymd}.time_since_epoch().count();
}

// The fields as the readers found them, not yet checked against the calendar; instantOf does that.
// The defaults matter: a date without a time is midnight, and one without a zone is UTC.
struct Civil {
  int year = 1970;
  unsigned month = 1, day = 1, hour = 0, minute = 0, second = 0;
  std::uint32_t nanos = 0;
  int offsetSeconds = 0;
};

// The one place where the ranges of date and time are checked, for every form. The text is only
// quoted in the errors.
std::expected<Instant, Error> instantOf(const Civil& c, std::string_view text) {
  if (c.year < 1 || c.year > 9999)
    return fail(fmt::format("the year is out of range (1 to 9999): \"{}\"", text));
  const auto days = daysOf(c.year, c.month, c.day);
  if (!days) return fail(fmt::format("not a date of the calendar: \"{}\"", text));
  // The fields are unsigned, so only the upper ends need a test. A leap second written as 60 is
  // refused.
  if (c.hour > 23 || c.minute > 59 || c.second > 59)
    return fail(fmt::format("not a time of day: \"{}\"", text));
  // The offset is subtracted because a clock ahead of UTC shows a later time for the same instant:
  // 1970-01-01T01:00:00+01:00 is 0 + 3600 - 3600 = 0.
  const std::int64_t seconds =
      *days * kSecondsPerDay + c.hour * 3600 + c.minute * 60 + c.second - c.offsetSeconds;
  return Instant{seconds, c.nanos};
}

// A cursor over the text for the scanners.
struct Scanner {
  std::string_view text;
  std::size_t at = 0;

  bool done() const { return at == text.size(); }
  // Moves on only when the character matches, so callers can try one alternative after another at
  // the same place.
  bool take(char c) {
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  // Exactly n digits.
  std::optional<unsigned> digits(std::size_t n) {
    if (at + n > text.size()) return std::nullopt;
    unsigned v = 0;
    for (std::size_t k = at; k < at + n; ++k) {
      if (!isDigit(text[k])) return std::nullopt;
      v = v * 10 + unsigned(text[k] - '0');
    }
    // The cursor moves only once all n characters have proved to be digits; a failure leaves it
    // where it was.
    at += n;
    return v;
  }
};

// ±hh:mm, ±hhmm or ±hh at the scanner; the offset in seconds.
std::optional<int> numericOffset(Scanner& s) {
  // At the end of the text the sign reads as 0, which fails the next test like any other
  // character.
  const char sign = s.at < s.text.size() ? s.text[s.at] : 0;
  if (sign != '+' && sign != '-') return std::nullopt;
  ++s.at;
  const auto hours = s.digits(2);
  if (!hours || *hours > 23) return std::nullopt;
  unsigned minutes = 0;
  // The minutes may be missing only if the text ends after the hours. The colon is optional, so
  // "+0530" and "+05:30" both give 5 * 3600 + 30 * 60 = 19800, while "+05:" fails for want of
  // digits. What follows the minutes is left for the caller to check.
  if (!s.done()) {
    const bool colon = s.take(':');
    const auto m = s.digits(2);
    if (!m || *m > 59) return std::nullopt;
    minutes = *m;
    (void)colon;
  }
  const int offset = static_cast<int>(*hours * 3600 + minutes * 60);
  return sign == '-' ? -offset : offset;
}

// Reads from left to right: a date, then optionally a time of hours and minutes, then optionally
// seconds with a fraction, and a zone. It checks only the shape; "2009-13-40" passes as far as
// instantOf, which reports it with a different message.
std::expected<Instant, Error> parseIso(std::string_view text) {
  const auto bad = [&] { return fail(fmt::format("not a date: \"{}\"", text)); };
  Scanner s{text};
  Civil c;
  const auto year = s.digits(4);
  if (!year || !s.take('-')) return bad();
  const auto month = s.digits(2);
  if (!month || !s.take('-')) return bad();
  const auto day = s.digits(2);
  if (!day) return bad();
  c.year = static_cast<int>(*year);
  c.month = *month;
  c.day = *day;
  if (!s.done()) {
    if (!s.take('T') && !s.take('t') && !s.take(' ')) return bad();
    const auto hour = s.digits(2);
    if (!hour || !s.take(':')) return bad();
    const auto minute = s.digits(2);
    if (!minute) return bad();
    c.hour = *hour;
    c.minute = *minute;
    if (s.take(':')) {
      const auto second = s.digits(2);
      if (!second) return bad();
      c.second = *second;
      // A fraction is looked for only after seconds, with a point or a comma before it.
      if (s.take('.') || s.take(',')) {
        std::size_t n = 0;
        std::uint32_t nanos = 0;
        while (!s.done() && isDigit(s.text[s.at])) {
          // Digits after the ninth are read but dropped, so the value is cut off and not rounded.
          // Nine digits are also what keeps nanos within 32 bits.
          if (n < 9) nanos = nanos * 10 + std::uint32_t(s.text[s.at] - '0');
          ++n;
          ++s.at;
        }
        if (n == 0) return bad();
        // Brings a short fraction to nanoseconds: ".5" is read as 5 and multiplied by ten eight
        // times, to 500,000,000.
        for (std::size_t k = n; k < 9; ++k) nanos *= 10;
        c.nanos = nanos;
      }
    }
    // The empty branch is intended: "Z" is consumed and the offset stays 0. A time without any
    // zone gets the same offset, so it is taken as UTC.
    if (s.take('Z') || s.take('z')) {
    } else if (!s.done()) {
      const auto offset = numericOffset(s);
      if (!offset) return bad();
      c.offsetSeconds = *offset;
    }
    if (!s.done()) return bad();
  }
  return instantOf(c, text);
}

// Takes three-letter names in any case and returns 1 to 12; "February" is refused by its length.
std::optional<unsigned> monthNamed(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                               "jul", "aug", "sep", "oct", "nov", "dec"};
  if (name.size() != 3) return std::nullopt;
  std::string lower(name);
  // Setting this bit lower-cases ASCII letters and turns no other byte into a letter, so it cannot
  // create a false match.
  for (char& ch : lower) ch = static_cast<char>(ch | 0x20);
  for (unsigned i = 0; i < 12; ++i)
    if (kMonths[i] == lower) return i + 1;
  return std::nullopt;
}

// Accepts the full name or its first three letters in any case, and nothing between: "Tue" and
// "Tuesday" pass, "Tues" does not.
bool isDayName(std::string_view name) {
  static constexpr std::array<std::string_view, 7> kDays = {"monday", "tuesday",  "wednesday", "thursday",
                                                            "friday", "saturday", "sunday"};
  if (name.size() < 3) return false;
  std::string lower(name);
  for (char& ch : lower) ch = static_cast<char>(ch | 0x20);
  for (const auto day : kDays)
    if (lower == day || lower == day.substr(0, 3)) return true;
  return false;
}

// Digits only, with no sign. The callers ask for at most four digits, so v cannot overflow, and
// for at least one, so an empty token fails.
std::optional<unsigned> number(std::string_view token, std::size_t minDigits, std::size_t maxDigits) {
  if (token.size() < minDigits || token.size() > maxDigits) return std::nullopt;
  unsigned v = 0;
  for (char ch : token) {
    if (!isDigit(ch)) return std::nullopt;
    v = v * 10 + unsigned(ch - '0');
  }
  return v;
}

// hh:mm or hh:mm:ss.
bool readClock(std::string_view token, Civil& c) {
  Scanner s{token};
  const auto hour = s.digits(2);
  if (!hour || !s.take(':')) return false;
  const auto minute = s.digits(2);
  if (!minute) return false;
  c.hour = *hour;
  c.minute = *minute;
  if (s.take(':')) {
    const auto second = s.digits(2);
    if (!second) return false;
    c.second = *second;
  }
  // The token must end here: "23:31:30Z" fails, because the zone has to be a token of its own. On
  // failure c may already hold some of the fields, so callers must give it up.
  return s.done();
}

// Tries the names first, in any case, then a numeric offset. "EST" gives -5 * 3600 = -18000.
std::optional<int> zoneNamed(std::string_view token) {
  struct Zone {
    std::string_view name;
    int hours;
  };
  static constexpr Zone kZones[] = {{"UT", 0},   {"UTC", 0},  {"GMT", 0},  {"Z", 0},
                                    {"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5},
                                    {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};
  std::string upper(token);
  for (char& ch : upper)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 0x20);
  for (const Zone& z : kZones)
    if (z.name == upper) return z.hours * 3600;
  Scanner s{token};
  // Exactly five characters leaves only the form without a colon, such as "-0800"; "+05:30" and
  // "+05", which parseIso accepts, fail here.
  if (token.size() != 5) return std::nullopt;
  auto offset = numericOffset(s);
  if (!offset || !s.done()) return std::nullopt;
  return offset;
}

// Needs the number of digits as well as the value, since "09" means 2009 but "0009" stays 9. Two
// digits up to 68 fall in the 2000s and 69 to 99 in the 1900s; three digits count from 1900, so
// "109" is 2009 too.
int fullYear(unsigned year, std::size_t digits) {
  if (digits == 2) return static_cast<int>(year > 68 ? 1900 + year : 2000 + year);
  if (digits == 3) return static_cast<int>(1900 + year);
  return static_cast<int>(year);
}

// RFC 2822, RFC 850 and asctime.
std::expected<Instant, Error> parseMailDate(std::string_view text) {
  const auto bad = [&] { return fail(fmt::format("not a date: \"{}\"", text)); };
  // Runs of spaces, tabs and commas separate tokens and never yield an empty one, so a day padded
  // with an extra space, as in "Feb  3", does not shift the positions used below.
  std::vector<std::string_view> tokens;
  for (std::size_t i = 0; i < text.size();) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ',')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != ',') ++i;
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }
  // The day name is dropped without comparing it with the date. It has to go first, because the
  // forms are told apart by the token count and by what stands in front.
  if (!tokens.empty() && isDayName(tokens.front())) tokens.erase(tokens.begin());
  Civil c;
  if (tokens.size() == 4 && monthNamed(tokens[0])) {
    // asctime: Feb 13 23:31:30 2009
    const auto day = number(tokens[1], 1, 2);
    const auto year = number(tokens[3], 4, 4);
    if (!day || !year || !readClock(tokens[2], c)) return bad();
    c.month = *monthNamed(tokens[0]);
    c.day = *day;
    c.year = static_cast<int>(*year);
    return instantOf(c, text);
  }
  std::size_t next = 0;
  if (!tokens.empty() && tokens[0].find('-') != std::string_view::npos) {
    // RFC 850: 13-Feb-09
    const std::string_view date = tokens[0];
    // For "13-Feb-09", a is 2 and b is 6, which cuts out "13", "Feb" and "09". A third hyphen
    // would land in the year, where number refuses it.
    const std::size_t a = date.find('-');
    const std::size_t b = date.find('-', a + 1);
    if (b == std::string_view::npos) return bad();
    const auto day = number(date.substr(0, a), 1, 2);
    const auto month = monthNamed(date.substr(a + 1, b - a - 1));
    const std::string_view yearText = date.substr(b + 1);
    const auto year = number(yearText, 2, 4);
    if (!day || !month || !year) return bad();
    c.day = *day;
    c.month = *month;
    c.year = fullYear(*year, yearText.size());
    next = 1;
  } else {
    // An empty text also arrives here and fails on the count.
    if (tokens.size() < 3) return bad();
    const auto day = number(tokens[0], 1, 2);
    const auto month = monthNamed(tokens[1]);
    const auto year = number(tokens[2], 2, 4);
    if (!day || !month || !year) return bad();
    c.day = *day;
    c.month = *month;
    c.year = fullYear(*year, tokens[2].size());
    next = 3;
  }
  // The clock is required in these forms, unlike in parseIso. next is its index: 1 after a
  // hyphenated date, 3 after one of three tokens.
  if (next >= tokens.size() || !readClock(tokens[next], c)) return bad();
  ++next;
  // A missing zone leaves the offset at 0, that is UTC. Only one zone token is allowed, so a
  // trailing remark such as "(PST)" is an error.
  if (next < tokens.size()) {
    const auto zone = zoneNamed(tokens[next]);
    if (!zone) return bad();
    c.offsetSeconds = *zone;
    ++next;
  }
  if (next != tokens.size()) return bad();
  return instantOf(c, text);
}

}  // namespace

// Reads an optional sign, digits and a fraction, and picks the unit from the size of the number.
// The work is done on the magnitude in whole nanoseconds, without floating point, and the sign is
// applied last.
std::expected<Instant, Error> parseUnixNumber(std::string_view text) {
  const std::string_view trimmed = text::trimWhiteSpace(text);
  const auto bad = [&] { return fail(fmt::format("not a number of seconds since 1970: \"{}\"", trimmed)); };
  Scanner s{trimmed};
  const bool negative = s.take('-');
  if (!negative) s.take('+');
  const std::size_t intStart = s.at;
  while (!s.done() && isDigit(trimmed[s.at])) ++s.at;
  const std::string_view integer = trimmed.substr(intStart, s.at - intStart);
  std::string_view fractionDigits;
  if (s.take('.')) {
    const std::size_t fracStart = s.at;
    while (!s.done() && isDigit(trimmed[s.at])) ++s.at;
    fractionDigits = trimmed.substr(fracStart, s.at - fracStart);
  }
  // Digits on one side of the point are enough: "5." and ".5" pass, while "", "-" and "." fail.
  if ((integer.empty() && fractionDigits.empty()) || !s.done()) return bad();
  std::size_t lead = 0;
  while (lead < integer.size() && integer[lead] == '0') ++lead;
  // Leading zeros do not count toward the limit. Nineteen digits keep the value below 10^19, well
  // within Nanos.
  if (integer.size() - lead > 19) return fail(fmt::format("the time is out of range: \"{}\"", trimmed));
  Nanos value = 0;
  for (std::size_t k = lead; k < integer.size(); ++k) value = value * 10 + (integer[k] - '0');
  // The unit by magnitude; scaleDigits is how many of the fraction's
  // digits reach below a nanosecond.
  Nanos scale = 1;
  std::size_t scaleDigits = 0;
  // 1234567890 is below 10^11 and counts as seconds; 1234567890123 is below 10^14 and counts as
  // milliseconds; then come microseconds, and from 10^17 on nanoseconds. The sign plays no part,
  // so a number and its negative get the same unit.
  if (value < Nanos{100'000'000'000}) {
    scale = 1'000'000'000;
    scaleDigits = 9;
  } else if (value < Nanos{100'000'000'000'000}) {
    scale = 1'000'000;
    scaleDigits = 6;
  } else if (value < Nanos{100'000'000'000'000'000}) {
    scale = 1'000;
    scaleDigits = 3;
  }
  Nanos total = value * scale;
  Nanos part = 0;
  // Pads or cuts the fraction to whole nanoseconds of the chosen unit: ".25" becomes 250,000,000
  // for seconds and 250,000 for milliseconds. For nanoseconds the loop does not run and the
  // fraction is ignored.
  for (std::size_t k = 0; k < scaleDigits; ++k)
    part = part * 10 + (k < fractionDigits.size() ? fractionDigits[k] - '0' : 0);
  total += part;
  // The fraction is added before the sign is applied, so "-1.5" is -1,500,000,000 and not
  // -500,000,000.
  return fromNanos(negative ? -total : total);
}

// Four digits and a hyphen select the ISO reader for good; its error is final and the other forms
// are not tried. "13-Feb-09" has its hyphen earlier and goes to parseMailDate.
std::expected<Instant, Error> parseDate(std::string_view text) {
  const std::string_view trimmed = text::trimWhiteSpace(text);
  if (trimmed.size() >= 5 && isDigit(trimmed[0]) && isDigit(trimmed[1]) && isDigit(trimmed[2]) &&
      isDigit(trimmed[3]) && trimmed[4] == '-')
    return parseIso(trimmed);
  return parseMailDate(trimmed);
}

std::expected<std::string, Error> formatRfc3339(Instant instant, int offsetSeconds) {
  const std::int64_t local = instant.seconds + offsetSeconds;
  std::int64_t days = local / kSecondsPerDay;
  std::int64_t secondOfDay = local % kSecondsPerDay;
  // Rounds the day down for times before 1970: -1 gives day 0 and second -1, corrected to day -1
  // and second 86399, which is 1969-12-31T23:59:59.
  if (secondOfDay < 0) {
    secondOfDay += kSecondsPerDay;
    --days;
  }
  // Years 1 to 9999, as days since 1970.
  constexpr std::int64_t kFirstDay = -719'162;
  constexpr std::int64_t kLastDay = 2'932'896;
  // The limit applies to the local date, after the offset. It comes before the conversion to a
  // calendar date and keeps the year at four digits.
  if (days < kFirstDay || days > kLastDay)
    return fail(
        fmt::format("the time is out of range (the years 1 to 9999): {}", formatUnixSeconds(instant)));
  const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{days}}};
  std::string zone = "Z";
  if (offsetSeconds != 0) {
    // The sign is written separately so that the divisions work on a positive number: -12600 gives
    // "-", 3 and 210 % 60 = 30, so "-03:30". Odd seconds of an offset are not shown.
    const int magnitude = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
    zone = fmt::format("{}{:02}:{:02}", offsetSeconds < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
  }
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), secondOfDay / 3600,
                     secondOfDay / 60 % 60, secondOfDay % 60, fraction(instant.nanos), zone);
}

std::expected<std::string, Error> formatRfc3339Utc(Instant instant) { return formatRfc3339(instant, 0); }

std::string formatUnixSeconds(Instant instant) {
  if (instant.nanos == 0) return fmt::format("{}", instant.seconds);
  if (instant.seconds >= 0) return fmt::format("{}{}", instant.seconds, fraction(instant.nanos));
  // -1 s + 0.5 s is -0.5 s: the whole part and the fraction of the magnitude.
  const Nanos magnitude = -(Nanos{instant.seconds} * kNanosPerSecond + instant.nanos);
  // The minus sign is text because the whole part can be 0, which has no sign: -1 s and
  // 500,000,000 ns have the magnitude 500,000,000 and give "-0.5".
  return fmt::format("-{}{}", static_cast<std::int64_t>(magnitude / kNanosPerSecond),
                     fraction(static_cast<std::uint32_t>(magnitude % kNanosPerSecond)));
}

// A number that parses can still fail in the formatting: -99999999999 lies before the year 1.
std::expected<std::string, Error> unixToRfc3339(std::string_view text) {
  auto instant = parseUnixNumber(text);
  if (!instant) return std::unexpected(instant.error());
  return formatRfc3339Utc(*instant);
}

// The result is in seconds whatever the form of the date, with a fraction only if there is one:
// "2009-02-13T23:31:30Z" gives "1234567890".
std::expected<std::string, Error> dateToUnix(std::string_view text) {
  auto instant = parseDate(text);
  if (!instant) return std::unexpected(instant.error());
  return formatUnixSeconds(*instant);
}

std::expected<std::string, Error> currentLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr)
    return fail("the system clock could not be read");
  const auto offset = static_cast<int>(local.tm_gmtoff);
  // The time goes in unshifted, since formatRfc3339 adds the offset itself.
  auto text = formatRfc3339(Instant{static_cast<std::int64_t>(now), 0}, offset);
  // An offset of zero is still written as one: the time is local.
  if (text && offset == 0 && text->ends_with('Z')) text->replace(text->size() - 1, 1, "+00:00");
  return text;
}

}  // namespace transforms
