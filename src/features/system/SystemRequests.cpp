#include "features/system/SystemRequests.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "pellanor/core/Text.h"

using namespace Qt::StringLiterals;
using pellanor::JSONValue;

namespace vantrelisk::SystemRequests
{

namespace
{

bool isAsciiHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// RFC 9110 token characters.
bool isTokenChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')
        || QStringView(u"!#$%&'*+-.^_`|~").contains(c);
}

// Characters a shell reads as part of a plain word, wherever they stand.
bool isShellPlain(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || u == u'-' || u == u'.' || u == u'_';
}

// A word of the command made of literal text and places where the key placeholder is to expand.
struct Piece
{
    QString text;
    bool placeholder = false;
};

// Splits every literal piece at each occurrence of `needle`, keeping `prefix` literal and putting the placeholder
// where the rest of the needle stood.
std::vector<Piece> splitAt(const std::vector<Piece> &pieces, const QString &needle, qsizetype prefix)
{
    std::vector<Piece> result;
    for (const Piece &piece : pieces) {
        if (piece.placeholder || needle.isEmpty()) {
            result.push_back(piece);
            continue;
        }
        qsizetype from = 0;
        for (qsizetype at = piece.text.indexOf(needle); at >= 0; at = piece.text.indexOf(needle, from)) {
            result.push_back({ piece.text.mid(from, at - from + prefix) });
            result.push_back({ {}, true });
            from = at + needle.size();
        }
        result.push_back({ piece.text.mid(from) });
    }
    return result;
}

// Literal runs in single quotes, the placeholder in double quotes so only it expands; one shell word.
QString quoted(const std::vector<Piece> &pieces)
{
    QString word;
    QString run;
    for (const Piece &piece : pieces) {
        if (!piece.placeholder) {
            run += piece.text;
            continue;
        }
        if (!run.isEmpty()) {
            word += shellQuote(run, false);
            run.clear();
        }
        word += shellQuote(keyPlaceholder, true);
    }
    if (!run.isEmpty() || word.isEmpty()) {
        word += shellQuote(run, false);
    }
    return word;
}

// Where the real key must not appear: the v1 key segment, then any other occurrence of the key.
std::vector<Piece> withoutKey(const QString &text, const CurlRequest &request, bool keyInPath)
{
    std::vector<Piece> pieces { { text } };
    if (request.includeKey || !request.appKey) {
        return pieces;
    }
    if (keyInPath) {
        pieces = splitAt(pieces, u"/api/"_s + *request.appKey, 5);
    }
    return splitAt(pieces, *request.appKey, 0);
}

// The host as the client reaches it: a name or IPv4 address, with or without ":port", stays as it is; an IPv6
// literal goes in brackets.
QString urlAuthority(const QString &host)
{
    if (!host.contains(u':') || host.startsWith(u'[')) {
        return host;
    }
    const qsizetype colon = host.indexOf(u':');
    const QStringView port = QStringView(host).mid(colon + 1);
    const bool hostAndPort = colon > 0 && !port.isEmpty()
        && std::all_of(port.begin(), port.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    return hostAndPort ? host : u'[' + host + u']';
}

std::optional<qint64> decimalInteger(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int digit = c - u'0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) {
            // One past the largest value is the smallest negative one.
            if (!(negative && i + 1 == text.size() && value == std::numeric_limits<qint64>::max() / 10 && digit == 8)) {
                return std::nullopt;
            }
            return std::numeric_limits<qint64>::min();
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// The hex digits of `text` once every other character is one of `separators`; absent otherwise.
std::optional<QString> hexDigits(const QString &text, QStringView separators)
{
    QString result;
    for (QChar c : text) {
        if (isAsciiHex(c)) {
            result.append(c);
        } else if (!separators.contains(c)) {
            return std::nullopt;
        }
    }
    return result;
}

}

QString shellQuote(const QString &text, bool allowExpansion)
{
    if (allowExpansion) {
        QString escaped = text;
        escaped.replace(u"\\"_s, u"\\\\"_s).replace(u"\""_s, u"\\\""_s).replace(u"`"_s, u"\\`"_s);
        return u'"' + escaped + u'"';
    }
    QString escaped = text;
    escaped.replace(u"'"_s, u"'\\''"_s);
    return u'\'' + escaped + u'\'';
}

std::optional<QString> curl(const CurlRequest &request)
{
    if (request.method.isEmpty() || !std::all_of(request.method.begin(), request.method.end(), isTokenChar)) {
        return std::nullopt;
    }
    QString method = request.method;
    for (QChar &c : method) {
        if (c >= u'a' && c <= u'z') {
            c = QChar(c.unicode() - u'a' + u'A');
        }
    }
    const QString key = request.includeKey ? request.appKey.value_or(QString()) : keyPlaceholder;

    // No "{}" or "[]" expansion in the URL, and a body starting with "@" is data, never a file to read.
    QStringList parts { u"curl -sk --globoff"_s };
    if (method != u"GET"_s) {
        // Standard methods stay as they are; a token with characters the shell would act on is quoted.
        const bool plain = std::all_of(method.begin(), method.end(), isShellPlain);
        parts.append(u"-X "_s + (plain ? method : shellQuote(method, false)));
    }
    if (!request.v1) {
        parts.append(u"-H "_s + shellQuote(u"hue-application-key: "_s + key, !request.includeKey));
    }
    if (request.body && !request.body->trimmed().isEmpty()) {
        const auto json = JSONValue::parse(pellanor::toStdString(*request.body));
        const QString body = json ? pellanor::toQString(json->compactString()) : *request.body;
        parts.append(u"-H 'Content-Type: application/json'"_s);
        parts.append(u"--data-raw "_s + quoted(withoutKey(body, request, false)));
    }
    std::vector<Piece> url { { u"https://"_s + urlAuthority(request.host) } };
    for (Piece &piece : withoutKey(request.path, request, request.v1)) {
        url.push_back(std::move(piece));
    }
    parts.append(quoted(url));
    return parts.join(u' ');
}

std::optional<QString> normalizeMAC(const QString &text)
{
    const auto digits = hexDigits(text.toLower(), u":-. ");
    if (!digits || digits->size() != 16) {
        return std::nullopt;
    }
    QStringList pairs;
    for (qsizetype i = 0; i < 16; i += 2) {
        pairs.append(digits->mid(i, 2));
    }
    return pairs.join(u':');
}

std::optional<QString> normalizeInstallCode(const QString &text)
{
    const auto digits = hexDigits(text.toUpper(), u":- ");
    if (!digits || !(digits->size() == 16 || digits->size() == 20 || digits->size() == 28 || digits->size() == 36)) {
        return std::nullopt;
    }
    return digits;
}

std::optional<JSONValue> zigbeeInstallCode(const QString &mac, const QString &code)
{
    const auto normalizedMAC = normalizeMAC(mac);
    const auto normalizedCode = normalizeInstallCode(code);
    if (!normalizedMAC || !normalizedCode) {
        return std::nullopt;
    }
    return JSONValue::object({ { "add_install_code",
        JSONValue::object({
            { "mac_address", pellanor::toStdString(*normalizedMAC) },
            { "ic", pellanor::toStdString(*normalizedCode) },
        }) } });
}

JSONValue zigbeeSearch(const QStringList &serials, bool allowDefaultLinkKey)
{
    JSONValue action
        = JSONValue::object({ { "action_type", allowDefaultLinkKey ? "search_allow_default_link_key" : "search" } });
    pellanor::JSONArray codes;
    for (const QString &serial : serials) {
        const QString code = serial.trimmed().toUpper();
        if (code.size() == 6 && std::all_of(code.begin(), code.end(), isAsciiHex)) {
            codes.emplace_back(pellanor::toStdString(code));
            if (codes.size() == 10) {
                break;
            }
        }
    }
    if (!codes.empty()) {
        action.set("search_codes", JSONValue(std::move(codes)));
    }
    return JSONValue::object({ { "action", std::move(action) } });
}

bool canDeleteAppKeys(const std::optional<QString> &apiVersion)
{
    if (!apiVersion) {
        return false;
    }
    std::vector<qint64> numbers;
    for (QStringView piece : QStringView(*apiVersion).split(u'.', Qt::SkipEmptyParts)) {
        if (const auto number = decimalInteger(piece)) {
            numbers.push_back(*number);
        }
    }
    if (numbers.size() < 2) {
        return false;
    }
    if (numbers[0] < 1) {
        return true;
    }
    return numbers[0] == 1 && numbers[1] < 31;
}

}
