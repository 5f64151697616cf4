/*
 * Supplies fixed texts for the explorer: example request bodies for the interface a draft uses,
 * and a readable line for an HTTP status code. Bodies are stored as short JSON literals and laid
 * out on request by the JSON printer. A status code is looked up in the explorer's own phrases,
 * then in the standard ones, and last by its hundreds, so each integer gets some text. Nothing
 * here changes after its first use.
 */
#include "features/system/explorer/SysExplorerTexts.h"

#include <map>

#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// Both pointers refer to string literals, which live as long as the program, so the tables can be
// constexpr. The body is narrow text because the JSON parser takes it that way.
struct Template
{
    const char16_t *name;
    const char *body;
};

// The order here is the order of the returned list. Values must agree with their labels: 2700 K is
// 1,000,000 / 2700, about 370 mirek, and the 2 s transition is given as 2000 milliseconds.
constexpr Template v2Templates[] = {
    { u"Light: on", R"({"on": {"on": true}})" },
    { u"Light: off", R"({"on": {"on": false}})" },
    { u"Light: brightness 50%", R"({"dimming": {"brightness": 50}})" },
    { u"Light: 2700 K", R"({"color_temperature": {"mirek": 370}})" },
    { u"Light: colour xy", R"({"color": {"xy": {"x": 0.675, "y": 0.322}}})" },
    { u"Light: transition 2 s", "{\n  \"on\": {\"on\": true},\n  \"dynamics\": {\"duration\": 2000}\n}" },
    { u"Light: signal (on/off)", R"({"signaling": {"signal": "on_off", "duration": 3000}})" },
    { u"Device: identify", R"({"identify": {"action": "identify"}})" },
    { u"Scene: recall", R"({"recall": {"action": "active"}})" },
    { u"Rename", R"({"metadata": {"name": "New name"}})" },
};

constexpr Template v1Templates[] = {
    { u"v1 light state", R"({"on": true, "bri": 127})" },
    { u"v1 group action", R"({"on": true, "ct": 370})" },
    { u"v1 alert (blink)", R"({"alert": "select"})" },
};

// The explorer's own phrases; they win over the general table below.
const std::map<int, const char16_t *> &ownPhrases()
{
    // These are shown exactly as written, capitals included. None of the codes is repeated in the
    // standard table, so removing one here drops it to its class name: 404 would read "404 Client
    // Error".
    static const std::map<int, const char16_t *> phrases {
        { 200, u"OK" },
        { 201, u"Created" },
        { 204, u"No Content" },
        { 207, u"Multi-Status" },
        { 400, u"Bad Request" },
        { 401, u"Unauthorized" },
        { 403, u"Forbidden" },
        { 404, u"Not Found" },
        { 405, u"Method Not Allowed" },
        { 409, u"Conflict" },
        { 429, u"Too Many Requests" },
        { 500, u"Internal Server Error" },
        { 503, u"Service Unavailable" },
        { 507, u"Insufficient Storage" },
    };
    return phrases;
}

// RFC 9110's registered reason phrases, plus the common ones of WebDAV and RFC 6585, since Qt has no table.
const std::map<int, const char16_t *> &standardPhrases()
{
    // Capitals in this table do not survive, since text() passes these phrases through
    // capitalisedPhrase().
    static const std::map<int, const char16_t *> phrases {
        { 100, u"continue" },
        { 101, u"switching protocols" },
        { 102, u"processing" },
        { 103, u"early hints" },
        { 202, u"accepted" },
        { 203, u"non-authoritative information" },
        { 205, u"reset content" },
        { 206, u"partial content" },
        { 208, u"already reported" },
        { 226, u"IM used" },
        { 300, u"multiple choices" },
        { 301, u"moved permanently" },
        { 302, u"found" },
        { 303, u"see other" },
        { 304, u"not modified" },
        { 305, u"use proxy" },
        { 307, u"temporary redirect" },
        { 308, u"permanent redirect" },
        { 402, u"payment required" },
        { 406, u"not acceptable" },
        { 407, u"proxy authentication required" },
        { 408, u"request timeout" },
        { 410, u"gone" },
        { 411, u"length required" },
        { 412, u"precondition failed" },
        { 413, u"content too large" },
        { 414, u"URI too long" },
        { 415, u"unsupported media type" },
        { 416, u"range not satisfiable" },
        { 417, u"expectation failed" },
        { 418, u"I'm a teapot" },
        { 421, u"misdirected request" },
        { 422, u"unprocessable content" },
        { 423, u"locked" },
        { 424, u"failed dependency" },
        { 425, u"too early" },
        { 426, u"upgrade required" },
        { 428, u"precondition required" },
        { 431, u"request header fields too large" },
        { 451, u"unavailable for legal reasons" },
        { 501, u"not implemented" },
        { 502, u"bad gateway" },
        { 504, u"gateway timeout" },
        { 505, u"HTTP version not supported" },
        { 506, u"variant also negotiates" },
        { 508, u"loop detected" },
        { 510, u"not extended" },
        { 511, u"network authentication required" },
    };
    return phrases;
}

// A phrase for any code: the table's, else the class's name, as a platform does for unknown codes.
QString standardPhrase(int code)
{
    if (const auto found = standardPhrases().find(code); found != standardPhrases().end()) {
        return QString::fromUtf16(found->second);
    }
    // Integer division gives the class: 299 / 100 is 2, so an unlisted 299 becomes "success". 0,
    // 99, 600 and negative codes match no case and end as "unknown".
    switch (code / 100) {
    case 1:
        return u"informational"_s;
    case 2:
        return u"success"_s;
    case 3:
        return u"redirected"_s;
    case 4:
        return u"client error"_s;
    case 5:
        return u"server error"_s;
    default:
        return u"unknown"_s;
    }
}

QString capitalisedPhrase(const QString &text)
{
    QString result = text.toLower();
    bool start = true;
    for (QChar &c : result) {
        if (start) {
            c = c.toUpper();
        }
        start = c == u' ' || c == u'-';
    }
    return result;
}

}

std::vector<std::pair<QString, QString>> SysBodyTemplates::templates(const SysRequestDraft &draft)
{
    std::vector<std::pair<QString, QString>> list;
    auto add = [&](const Template &entry) {
        // Parsing and printing again gives all bodies one layout, however the literal is spaced or
        // broken into lines. Should a literal not parse, its text is offered as it stands, so a
        // template is never lost from the list.
        const auto json = pellanor::JSONValue::parse(entry.body);
        const QString body = json ? pellanor::toQString(json->prettyString()) : QString::fromUtf8(entry.body);
        list.emplace_back(QString::fromUtf16(entry.name), body);
    };
    if (draft.api == SysAPIKind::v2) {
        for (const Template &entry : v2Templates) {
            add(entry);
        }
    } else {
        // Raw requests share this branch with v1 and are offered the v1 bodies.
        for (const Template &entry : v1Templates) {
            add(entry);
        }
    }
    return list;
}

QString SysHTTPStatus::text(int code)
{
    const QString prefix = QString::number(code) + u' ';
    if (const auto found = ownPhrases().find(code); found != ownPhrases().end()) {
        return prefix + QString::fromUtf16(found->second);
    }
    return prefix + capitalisedPhrase(standardPhrase(code));
}

}
