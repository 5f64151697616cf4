/*
 * Turns a URL into a URLPlan, and an action word into a URLActionStep, from the text alone, with
 * no lookup in a bridge. planURL splits the URL with urlPathWords, collects the query and lets the
 * first word choose the step. The action word and its arguments travel in the plan unchecked, and
 * urlActionStep reads them in a second pass. The two report trouble differently: planURL returns
 * Step::fail with an error in the plan, while urlActionStep throws.
 */
#include "features/integration/links/URLPlan.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>

namespace vantrelisk
{

namespace
{

// Changes ASCII letters only, so the bytes of other UTF-8 characters stay whole and the locale has
// no say: "TOGGLE" becomes "toggle", "Ä" stays "Ä".
std::string lower(std::string_view text)
{
    std::string result(text);
    for (char &c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return result;
}

// The word percent-decoded, or as written when it does not decode: a stray "%" or bytes that are not UTF-8.
std::string decoded(const QString &encoded)
{
    const QByteArray written = encoded.toUtf8();
    // fromPercentEncoding does not report a malformed escape, so each "%" is first checked for two
    // hex digits after it. "50%" has none and comes back as "50%".
    for (qsizetype i = written.indexOf('%'); i >= 0; i = written.indexOf('%', i + 1)) {
        if (i + 2 >= written.size() || !std::isxdigit(static_cast<unsigned char>(written[i + 1]))
            || !std::isxdigit(static_cast<unsigned char>(written[i + 2]))) {
            return written.toStdString();
        }
    }
    const QByteArray bytes = QByteArray::fromPercentEncoding(written);
    // Stateless makes a sequence cut off at the end an error instead of holding it for a next
    // call, so "%C3" alone comes back as written.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? written.toStdString() : text.toStdString();
}

// C-locale number of the whole text, without spaces.
std::optional<double> number(std::string_view text)
{
    if (text.empty() || text.find_first_of(" \t\r\n\f\v") != std::string_view::npos) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = QByteArray(text.data(), qsizetype(text.size())).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    // The last three ranges are the full-width forms of 0-9, A-F and a-f.
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')
        || (u >= 0xFF10 && u <= 0xFF19) || (u >= 0xFF21 && u <= 0xFF26) || (u >= 0xFF41 && u <= 0xFF46);
}

std::string joined(const std::vector<std::string> &words, std::size_t from, std::string_view separator)
{
    std::string text;
    for (std::size_t i = from; i < words.size(); ++i) {
        if (i > from) {
            text += separator;
        }
        text += words[i];
    }
    return text;
}

}

std::vector<std::string> urlPathWords(const QUrl &url)
{
    std::vector<std::string> words;
    const QString host = url.host(QUrl::FullyEncoded);
    if (!host.isEmpty()) {
        words.push_back(decoded(host));
    }
    const QString path = url.path(QUrl::FullyEncoded);
    for (const QString &piece : path.split(u'/', Qt::SkipEmptyParts)) {
        words.push_back(decoded(piece));
    }
    return words;
}

std::optional<std::int64_t> urlTransition(std::string_view text)
{
    // from_chars reads a leading "-" but not "+". The sign stays on the text read, so the most negative value fits.
    const bool plus = text.starts_with('+');
    const std::string_view number = plus ? text.substr(1) : text;
    // Used for the check below, not for the value. After a "+" a "-" is not stripped, so "+-5"
    // keeps its "-" here and is refused; a lone sign leaves nothing and is refused too.
    const std::string_view digits = !plus && number.starts_with('-') ? number.substr(1) : number;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const char *last = number.data() + number.size();
    const auto [end, error] = std::from_chars(number.data(), last, value);
    // Digits beyond 64 bits end here: "9223372036854775808" is refused, while the same digits
    // after a "-" fit.
    if (error != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

URLPlan planURL(const QUrl &url)
{
    URLPlan plan;
    if (url.scheme().toLower() != u"vantrelisk") {
        // The step is still ignore, and no other field has been filled in.
        return plan;
    }
    plan.absolute = url.toString(QUrl::FullyEncoded);
    const std::vector<std::string> words = urlPathWords(url);
    std::map<std::string, std::string> query;
    for (const auto &[name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        // Names are folded to lower case and the first one wins: "?Room=A&room=B" keeps "A".
        // Values keep their case.
        query.try_emplace(lower(name.toStdString()), value.toStdString());
    }
    if (words.empty()) {
        plan.step = URLPlan::Step::openMain;
        return plan;
    }
    plan.head = lower(words.front());
    if (auto found = query.find("transition"); found != query.end()) {
        // A transition that cannot be read becomes none, as if it were absent, and the URL still
        // runs.
        plan.transitionMs = urlTransition(found->second);
    }
    if (auto found = query.find("bridge"); found != query.end()) {
        plan.bridge = found->second;
    }
    const std::string &head = plan.head;
    if (head == "open" || head == "show") {
        plan.step = URLPlan::Step::openMain;
        if (words.size() > 1) {
            plan.section = lower(words[1]);
        }
        return plan;
    }
    if (head == "settings" || head == "preferences") {
        plan.step = URLPlan::Step::openSettings;
        return plan;
    }
    if (head == "scene") {
        if (words.size() < 2) {
            // Returned in the plan, not thrown, so the caller decides when to raise it.
            plan.step = URLPlan::Step::fail;
            plan.error = MacActionError::badValue("Missing scene name");
            return plan;
        }
        plan.step = URLPlan::Step::scene;
        // The rest of the path is one name: "scene/Living/Evening" looks for "Living/Evening". A
        // target's name below is a single word, so a slash in it must be written "%2F".
        plan.name = joined(words, 1, "/");
        // With both given, "room" wins and "zone" is not read.
        if (auto room = query.find("room"); room != query.end()) {
            plan.room = room->second;
        } else if (auto zone = query.find("zone"); zone != query.end()) {
            plan.room = zone->second;
        }
        return plan;
    }
    if (head == "home" || head == "all" || head == "alloff") {
        plan.step = URLPlan::Step::home;
        plan.actionWord = head == "alloff" ? "off" : (words.size() > 1 ? lower(words[1]) : "toggle");
        // The minimum keeps the start inside the words: bare "home" has one word, so the range
        // begins at the end and is empty, while "home/brightness/50" leaves "50".
        plan.args.assign(words.begin() + std::min<std::ptrdiff_t>(2, std::ssize(words)), words.end());
        return plan;
    }
    if (head == "room" || head == "zone" || head == "light" || head == "group" || head == "target") {
        if (words.size() < 2) {
            plan.step = URLPlan::Step::fail;
            plan.error = MacActionError::badValue("Missing name");
            return plan;
        }
        plan.step = URLPlan::Step::target;
        plan.name = words[1];
        // "group" and "target" leave the kind empty, so the search is not held to one type.
        if (head == "room" || head == "zone" || head == "light") {
            plan.kind = head;
        }
        plan.actionWord = words.size() > 2 ? lower(words[2]) : "toggle";
        plan.args.assign(words.begin() + std::min<std::ptrdiff_t>(3, std::ssize(words)), words.end());
        return plan;
    }
    plan.step = URLPlan::Step::fail;
    plan.error = MacActionError::badValue("Unknown URL: " + plan.absolute.toStdString());
    return plan;
}

// Words are compared exactly, so the caller passes them in lower case, as planURL stores them.
URLActionStep urlActionStep(std::string_view word, const std::vector<std::string> &args)
{
    URLActionStep step;
    const std::string first = args.empty() ? std::string() : args.front();
    if (word == "toggle") {
        step.kind = MacAction::Kind::toggle;
    } else if (word == "on") {
        step.kind = MacAction::Kind::turnOn;
    } else if (word == "off") {
        step.kind = MacAction::Kind::turnOff;
    } else if (word == "brightness" || word == "bri" || word == "dim") {
        std::string text = first;
        std::erase(text, '%');
        const std::optional<double> level = args.empty() ? std::nullopt : number(text);
        // number refuses empty text, so past this test the text has a first character for front()
        // to read.
        if (!level) {
            throw MacActionError::badValue("Brightness needs a value");
        }
        // A sign makes the change relative: "+15" is brighter by 15, "-15" is dimmer by 15, and
        // "40%" sets 40.
        if (text.front() == '+') {
            step.kind = MacAction::Kind::brighter;
            step.value = std::abs(*level);
        } else if (text.front() == '-') {
            step.kind = MacAction::Kind::dimmer;
            step.value = std::abs(*level);
        } else {
            step.kind = MacAction::Kind::setBrightness;
            step.value = *level;
        }
    } else if (word == "brighter" || word == "up" || word == "dimmer" || word == "down") {
        step.kind = word == "brighter" || word == "up" ? MacAction::Kind::brighter : MacAction::Kind::dimmer;
        // A missing or unreadable amount falls back to 10, where the brightness words throw.
        step.value = (args.empty() ? std::nullopt : number(first)).value_or(10);
    } else if (word == "color" || word == "colour") {
        step.kind = MacAction::Kind::setColor;
        std::string text = joined(args, 0, " ");
        const QString characters = QString::fromStdString(text);
        // Three or six hex digits get a "#", so "ff8800" becomes "#ff8800"; other text, such as
        // "warm white" from "color/warm/white", passes on unchanged. The size is counted in UTF-16
        // units, not bytes, so full-width digits count once.
        const bool hex = (characters.size() == 3 || characters.size() == 6)
            && std::all_of(characters.begin(), characters.end(), isHexDigit);
        step.color = hex ? "#" + text : text;
    } else if (word == "ct" || word == "kelvin" || word == "temperature") {
        step.kind = MacAction::Kind::setColor;
        step.color = first + "K";
    } else if (word == "scene") {
        step.kind = MacAction::Kind::recallScene;
        step.sceneName = joined(args, 0, "/");
    } else {
        throw MacActionError::badValue("Unknown action \u201C" + std::string(word) + "\u201D");
    }
    return step;
}

}
