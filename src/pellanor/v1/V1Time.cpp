/*
 * Reads and writes the classic API's time texts: times of day, durations, weekday sets, daily
 * intervals and schedule patterns. The parsers share two helpers, split and parseDigits, and
 * answer nullopt for text they cannot read. Larger forms build on smaller ones: a pattern or
 * interval is cut at its slashes and the pieces go to V1TimeOfDay::parse or V1Duration::parse. In
 * the other direction v1() gives the text for the bridge and description() the text for people.
 * Full date stamps go through readStamp, which needs the zone the stamp is meant in.
 */
#include "pellanor/v1/V1Time.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include <QLocale>

#include "pellanor/core/ShortPattern.h"
#include "pellanor/core/Text.h"

namespace pellanor
{

namespace
{

// Digits only, within 64 bits.
std::optional<std::int64_t> parseDigits(std::string_view text)
{
    // Without this an empty piece would read as 0, since the loop would not run.
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const int digit = c - '0';
        // Tested before multiplying, because signed overflow is undefined. With 922337203685477580
        // read so far, a 7 still fits and gives the largest value, while an 8 is refused.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

// The pieces are views into text, so they must not outlive its storage. With keepEmpty false,
// empty pieces vanish: "/a//b" gives two pieces. With it true the same text gives four, and an
// empty text gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator, bool keepEmpty)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        const std::string_view piece = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (keepEmpty || !piece.empty()) {
            pieces.push_back(piece);
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return pieces;
}

// The offset follows the "A" without "PT", as in "A00:15:00". Nothing is written for less than a
// second, so a zero offset and an absent one give the same text.
std::string randomPart(const std::optional<V1Duration> &random)
{
    if (!random || random->seconds < 1) {
        return {};
    }
    return "A" + random->hms();
}

std::string randomSuffix(const std::optional<V1Duration> &random)
{
    if (!random || random->seconds < 1) {
        return {};
    }
    return " (± up to " + random->description() + ")";
}

// Reads "YYYY-MM-DDTHH:MM:SS" by fixed positions, with the clock reading taken as local to the
// zone. Whatever follows the first 19 characters is ignored.
std::optional<QDateTime> readStamp(std::string_view text, const QTimeZone &zone)
{
    // The fixed indexes below rely on this length.
    if (text.size() < 19) {
        return std::nullopt;
    }
    const std::string_view stamp = text.substr(0, 19);
    auto number = [&](std::size_t from, std::size_t count) { return parseDigits(stamp.substr(from, count)); };
    if (stamp[4] != '-' || stamp[7] != '-' || stamp[10] != 'T' || stamp[13] != ':' || stamp[16] != ':') {
        return std::nullopt;
    }
    const auto year = number(0, 4);
    const auto month = number(5, 2);
    const auto day = number(8, 2);
    const auto hour = number(11, 2);
    const auto minute = number(14, 2);
    const auto second = number(17, 2);
    if (!year || !month || !day || !hour || !minute || !second) {
        return std::nullopt;
    }
    // Each field has at most four digits, so the casts to int lose nothing. QDate refuses days
    // such as 30 February and the year 0000.
    const QDate date { int(*year), int(*month), int(*day) };
    if (!date.isValid() || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    QDateTime time(date, QTime(int(*hour), int(*minute), int(*second)), zone);
    // An invalid zone makes the QDateTime invalid even when date and clock are fine.
    if (!time.isValid()) {
        return std::nullopt;
    }
    return time;
}

}

// Takes one optional sign and then digits. A sign alone gives nullopt, and so does a second sign,
// which the loop meets as a non-digit.
std::optional<std::int64_t> v1ParseInteger(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // Accumulate negatively so that the smallest 64-bit integer reads too.
    std::int64_t value = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t lowestTenth = lowest / 10; // its last digit is 8
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const int digit = c - '0';
        // The smallest integer ends in 8, so after its leading digits an 8 is still accepted and a
        // 9 is not.
        if (value < lowestTenth || (value == lowestTenth && digit > 8)) {
            return std::nullopt;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        // The smallest integer has no positive counterpart in 64 bits: "9223372036854775808" is
        // refused here, while the same digits with a minus are returned below.
        if (value == lowest) {
            return std::nullopt;
        }
        return -value;
    }
    return value;
}

std::optional<double> v1ParseNumber(std::string_view text)
{
    // from_chars reads a leading "-" but not "+", which a person types as often.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // Once the plus is gone, from_chars would accept the minus and read "+-5" as -5.
        if (text.starts_with('-')) {
            return std::nullopt;
        }
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be used up, so "1.5x" gives nullopt although from_chars reads 1.5 from
    // it. A value out of range, such as "1e999", arrives as an error. from_chars ignores the
    // locale, so the decimal mark is a point.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Pads 0 to 9 only: 7 gives "07", 123 stays "123", and a negative number is written unpadded.
std::string v1TwoDigits(std::int64_t value)
{
    std::string text = std::to_string(value);
    if (value >= 0 && value < 10) {
        text.insert(text.begin(), '0');
    }
    return text;
}

// Each field is limited by itself, with no carry: 24:60:00 becomes 23:59:00, not a time on the
// next day.
V1TimeOfDay V1TimeOfDay::clamped(std::int64_t hour, std::int64_t minute, std::int64_t second)
{
    return V1TimeOfDay { .hour = std::clamp<std::int64_t>(hour, 0, 23),
        .minute = std::clamp<std::int64_t>(minute, 0, 59),
        .second = std::clamp<std::int64_t>(second, 0, 59) };
}

V1TimeOfDay V1TimeOfDay::fromSeconds(std::int64_t seconds)
{
    std::int64_t wrapped = seconds % 86'400;
    // In C++ the remainder takes the sign of the dividend, so a time before midnight needs one day
    // added: -60 becomes 86340, which is 23:59:00. Going past the end wraps as well: 90000 is
    // 01:00:00.
    if (wrapped < 0) {
        wrapped += 86'400;
    }
    return V1TimeOfDay { .hour = std::min<std::int64_t>(wrapped / 3600, 23),
        .minute = (wrapped % 3600) / 60,
        .second = wrapped % 60 };
}

// The leading "T" is optional here; callers that require it test for it first. Seconds may be left
// out, so "T07:30" is 07:30:00.
std::optional<V1TimeOfDay> V1TimeOfDay::parse(std::string_view text)
{
    if (!text.empty() && text.front() == 'T') {
        text.remove_prefix(1);
    }
    const auto pieces = split(text, ':', false);
    if (pieces.size() != 2 && pieces.size() != 3) {
        return std::nullopt;
    }
    const auto hour = parseDigits(pieces[0]);
    const auto minute = parseDigits(pieces[1]);
    const auto second = pieces.size() == 3 ? parseDigits(pieces[2]) : std::optional<std::int64_t>(0);
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    return V1TimeOfDay { .hour = *hour, .minute = *minute, .second = *second };
}

std::string V1TimeOfDay::v1() const
{
    return v1TwoDigits(hour) + ":" + v1TwoDigits(minute) + ":" + v1TwoDigits(second);
}

// Seconds are shown only when they are not zero, unlike in v1(), which writes all three fields.
std::string V1TimeOfDay::description() const
{
    std::string text = v1TwoDigits(hour) + ":" + v1TwoDigits(minute);
    if (second != 0) {
        text += ":" + v1TwoDigits(second);
    }
    return text;
}

V1Duration V1Duration::fromSeconds(std::int64_t seconds)
{
    return V1Duration { .seconds = std::max<std::int64_t>(seconds, 0) };
}

// "P" and "T" are each optional, so this also reads the bare offset after an "A" in a pattern.
// Minutes and seconds may exceed 59: "PT00:90:00" is 5400 s, which hms() writes as 01:30:00.
std::optional<V1Duration> V1Duration::parse(std::string_view text)
{
    if (!text.empty() && text.front() == 'P') {
        text.remove_prefix(1);
    }
    if (!text.empty() && text.front() == 'T') {
        text.remove_prefix(1);
    }
    const auto pieces = split(text, ':', false);
    if (pieces.size() != 3) {
        return std::nullopt;
    }
    const auto hours = parseDigits(pieces[0]);
    const auto minutes = parseDigits(pieces[1]);
    const auto seconds = parseDigits(pieces[2]);
    if (!hours || !minutes || !seconds) {
        return std::nullopt;
    }
    std::int64_t total = 0;
    // parseDigits lets through anything up to 64 bits, so the product and both sums can overflow;
    // each is checked and gives nullopt rather than a wrapped total.
    if (__builtin_mul_overflow(*hours, std::int64_t(3600), &total)) {
        return std::nullopt;
    }
    std::int64_t minuteSeconds = 0;
    if (__builtin_mul_overflow(*minutes, std::int64_t(60), &minuteSeconds)
        || __builtin_add_overflow(total, minuteSeconds, &total) || __builtin_add_overflow(total, *seconds, &total)) {
        return std::nullopt;
    }
    return V1Duration { .seconds = total };
}

// Hours are not wrapped at 24 and may grow past two digits: 360000 s gives "100:00:00", which
// parse reads back.
std::string V1Duration::hms() const
{
    return v1TwoDigits(seconds / 3600) + ":" + v1TwoDigits((seconds % 3600) / 60) + ":" + v1TwoDigits(seconds % 60);
}

std::string V1Duration::v1() const
{
    return "PT" + hms();
}

std::string V1Duration::description() const
{
    std::vector<std::string> parts;
    if (seconds >= 3600) {
        parts.push_back(std::to_string(seconds / 3600) + " h");
    }
    const std::int64_t rest = seconds % 3600;
    if (rest >= 60) {
        parts.push_back(std::to_string(rest / 60) + " min");
    }
    // Zero parts are left out, so 5400 s is "1 h 30 min" and 3605 s is "1 h 5 s". The second test
    // keeps a zero duration from giving an empty text; it shows "0 s".
    if (seconds % 60 >= 1 || parts.empty()) {
        parts.push_back(std::to_string(seconds % 60) + " s");
    }
    std::string text;
    for (const std::string &part : parts) {
        text += (text.empty() ? "" : " ") + part;
    }
    return text;
}

// Joins the day bits with OR, so naming a day twice changes nothing.
V1Weekdays V1Weekdays::of(std::initializer_list<int> days)
{
    int raw = 0;
    for (const int day : days) {
        raw |= day;
    }
    return V1Weekdays(raw);
}

// The order of this list, Monday first, is the order in which description() names the days. It is
// built once, and callers get a reference to that one list.
const std::vector<std::pair<int, std::string>> &V1Weekdays::ordered()
{
    static const std::vector<std::pair<int, std::string>> days { { monday, "Mon" }, { tuesday, "Tue" },
        { wednesday, "Wed" }, { thursday, "Thu" }, { friday, "Fri" }, { saturday, "Sat" }, { sunday, "Sun" } };
    return days;
}

std::string V1Weekdays::description() const
{
    // Sets with a name of their own are matched as a whole first; other sets are listed day by
    // day, for example "Mon, Wed".
    switch (rawValue) {
    case 0:
        return "never";
    case weekend:
        return "weekends";
    case weekdays:
        return "weekdays";
    case all:
        return "every day";
    default:
        break;
    }
    std::string text;
    for (const auto &[day, name] : ordered()) {
        if (contains(day)) {
            text += (text.empty() ? "" : ", ") + name;
        }
    }
    return text;
}

std::optional<V1TimeInterval> V1TimeInterval::parse(std::string_view text)
{
    auto pieces = split(text, '/', false);
    std::optional<V1Weekdays> weekdays;
    if (!pieces.empty() && pieces.front().starts_with('W')) {
        // If the part after "W" is not a number, the piece stays in the list, and the checks on
        // count and leading "T" below then refuse the text.
        if (const auto days = parseDigits(pieces.front().substr(1))) {
            weekdays = V1Weekdays(*days);
            pieces.erase(pieces.begin());
        }
    }
    // V1TimeOfDay::parse would accept the times without "T", so the letter is made mandatory here.
    if (pieces.size() != 2 || !pieces[0].starts_with('T') || !pieces[1].starts_with('T')) {
        return std::nullopt;
    }
    const auto from = V1TimeOfDay::parse(pieces[0]);
    const auto to = V1TimeOfDay::parse(pieces[1]);
    if (!from || !to) {
        return std::nullopt;
    }
    return V1TimeInterval { .weekdays = weekdays, .from = *from, .to = *to };
}

std::string V1TimeInterval::v1() const
{
    std::string text = "T" + from.v1() + "/T" + to.v1();
    // An interval for all days is written without the "W" part, so reading it back gives no
    // weekdays rather than the full set.
    if (weekdays && weekdays->rawValue != V1Weekdays::all) {
        text = "W" + std::to_string(weekdays->rawValue) + "/" + text;
    }
    return text;
}

std::string V1TimeInterval::description() const
{
    std::string text = from.description() + "–" + to.description();
    if (weekdays && weekdays->rawValue != V1Weekdays::all) {
        text += " on " + weekdays->description();
    }
    return text;
}

// The start belongs to the interval and the end does not, so equal ends contain no time. The
// weekdays play no part in the answer.
bool V1TimeInterval::contains(const V1TimeOfDay &time) const
{
    const std::int64_t f = from.totalSeconds();
    const std::int64_t e = to.totalSeconds();
    const std::int64_t x = time.totalSeconds();
    if (e >= f) {
        return f <= x && x < e;
    }
    // The end lies before the start, so the interval runs past midnight. For 22:00 to 06:00, 23:00
    // passes the first test, 05:59 the second, and 06:00 neither.
    return x >= f || x < e;
}

// The random offset comes off the end first, as it can follow each of the forms. The rest is told
// apart by its first letters: "W" weekly, "R" repeating timer, "PT" single timer. The date form is
// tried last, because its loose test for length and a "T" could also fit the others.
std::optional<V1TimePattern> V1TimePattern::parse(std::string_view text)
{
    std::optional<V1Duration> random;
    const std::size_t a = text.rfind('A');
    if (a != std::string_view::npos && a != 0) {
        // The text is cut only if a duration follows the "A"; otherwise it goes on whole to the
        // checks below.
        if (const auto offset = V1Duration::parse(text.substr(a + 1))) {
            random = offset;
            text = text.substr(0, a);
        }
    }
    if (text.starts_with('W')) {
        const auto pieces = split(text, '/', false);
        if (pieces.size() != 2) {
            return std::nullopt;
        }
        const auto days = parseDigits(pieces[0].substr(1));
        const auto time = V1TimeOfDay::parse(pieces[1]);
        if (!days || !time) {
            return std::nullopt;
        }
        return V1TimePattern { Recurring { .weekdays = V1Weekdays(*days), .time = *time, .random = random } };
    }
    if (text.starts_with('R')) {
        // Empty pieces are kept here, so a doubled slash gives three pieces and is refused.
        const auto pieces = split(text, '/', true);
        if (pieces.size() != 2) {
            return std::nullopt;
        }
        const auto duration = V1Duration::parse(pieces[1]);
        if (!duration) {
            return std::nullopt;
        }
        const std::string_view count = pieces[0].substr(1);
        // A bare "R" is stored as 0, which v1() writes as "R/" again. "R05/PT00:10:00" gives 5
        // repeats of 600 s.
        const std::optional<std::int64_t> repeats = count.empty() ? std::optional<std::int64_t>(0) : parseDigits(count);
        return V1TimePattern { Timer { .duration = *duration, .repeats = repeats, .random = random } };
    }
    if (text.starts_with("PT")) {
        const auto duration = V1Duration::parse(text);
        if (!duration) {
            return std::nullopt;
        }
        return V1TimePattern { Timer { .duration = *duration, .repeats = std::nullopt, .random = random } };
    }
    if (text.size() >= 19 && text.find('T') != std::string_view::npos) {
        // The date is kept as text and not checked, so v1() returns it unchanged; description() is
        // where it gets parsed.
        return V1TimePattern { Absolute { .date = std::string(text.substr(0, 19)), .random = random } };
    }
    return std::nullopt;
}

// Writes the forms that parse reads. Weekly patterns carry their "W" part even for all days,
// unlike intervals, since parse recognises them by it.
std::string V1TimePattern::v1() const
{
    if (const auto *absolute = std::get_if<Absolute>(&value)) {
        return absolute->date + randomPart(absolute->random);
    }
    if (const auto *recurring = std::get_if<Recurring>(&value)) {
        return "W" + std::to_string(recurring->weekdays.rawValue) + "/T" + recurring->time.v1()
            + randomPart(recurring->random);
    }
    const auto &timer = std::get<Timer>(value);
    std::string prefix;
    if (timer.repeats) {
        prefix = *timer.repeats == 0 ? "R/" : "R" + v1TwoDigits(*timer.repeats) + "/";
    }
    return prefix + timer.duration.v1() + randomPart(timer.random);
}

std::string V1TimePattern::description(const QTimeZone &zone) const
{
    if (const auto *absolute = std::get_if<Absolute>(&value)) {
        std::string shown = absolute->date;
        // The stamp is read and shown in the same zone, so the clock time does not shift; only the
        // format follows the system locale. A date that cannot be read is shown as it stands.
        if (const auto time = readStamp(absolute->date, zone)) {
            shown = toStdString(QLocale::system().toString(*time, shortPattern(ShortPattern::dateAndTime, QLocale::system())));
        }
        return shown + randomSuffix(absolute->random);
    }
    if (const auto *recurring = std::get_if<Recurring>(&value)) {
        return recurring->time.description() + " " + recurring->weekdays.description()
            + randomSuffix(recurring->random);
    }
    const auto &timer = std::get<Timer>(value);
    std::string text;
    // Three cases: no repeats gives "in 10 min", 0 gives "every 10 min" with no count, and 5 gives
    // "every 10 min, 5×".
    if (!timer.repeats) {
        text = "in " + timer.duration.description();
    } else if (*timer.repeats == 0) {
        text = "every " + timer.duration.description();
    } else {
        text = "every " + timer.duration.description() + ", " + std::to_string(*timer.repeats) + "×";
    }
    return text + randomSuffix(timer.random);
}

std::string V1TimePattern::kindLabel() const
{
    if (std::holds_alternative<Absolute>(value)) {
        return "One-off";
    }
    if (std::holds_alternative<Recurring>(value)) {
        return "Weekly";
    }
    // Tests whether repeats is present, not its value, so a stored 0 still counts as repeating.
    return std::get<Timer>(value).repeats ? "Repeating timer" : "Timer";
}

namespace V1Time
{

std::optional<QDateTime> parseUTC(std::string_view text)
{
    if (text.empty() || text == "none") {
        return std::nullopt;
    }
    return readStamp(text, QTimeZone::utc());
}

// Keeps the clock reading and labels it UTC, so the result stands for a wall clock and not for an
// instant. parseBridgeLocal takes the zone into account.
std::optional<QDateTime> parseLocal(std::string_view text)
{
    return parseUTC(text);
}

std::optional<QDateTime> parseBridgeLocal(std::string_view text, const QTimeZone &zone)
{
    return readStamp(text, zone);
}

// Converts the instant to the zone before taking its fields: 12:00 UTC is written as 14:00 in a
// zone two hours ahead. The year is padded to four digits because readStamp finds the fields by
// position.
std::string formatBridgeLocal(const QDateTime &time, const QTimeZone &zone)
{
    const QDateTime local = time.toTimeZone(zone);
    const QDate date = local.date();
    const QTime clock = local.time();
    std::string year = std::to_string(date.year());
    while (year.size() < 4) {
        year.insert(year.begin(), '0');
    }
    return year + "-" + v1TwoDigits(date.month()) + "-" + v1TwoDigits(date.day()) + "T" + v1TwoDigits(clock.hour())
        + ":" + v1TwoDigits(clock.minute()) + ":" + v1TwoDigits(clock.second());
}

}

}
