#include "features/system/SysJSON.h"

#include <string_view>
#include <unordered_set>

#include "pellanor/core/Text.h"
#include "pellanor/json/JSONWriteInto.h"

using namespace Qt::StringLiterals;
using pellanor::JSONValue;
using pellanor::ResourceRef;

namespace vantrelisk::SysJSON
{

namespace
{

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHex(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A second, independent judge of JSON syntax (RFC 8259, any top-level value, nesting unbounded because it keeps
// its own stack), so text the value type refuses can be told apart from text that is not JSON at all.
class SyntaxCheck
{
public:
    explicit SyntaxCheck(std::string_view text)
        : m_text(text)
    {
    }

    bool run()
    {
        std::vector<char> open;
        skipSpace();
        bool expectKey = false;
        for (;;) {
            // A value (or a key) is expected here.
            if (expectKey) {
                if (!string()) {
                    return false;
                }
                skipSpace();
                if (!take(':')) {
                    return false;
                }
                skipSpace();
            }
            if (peek() == '[' || peek() == '{') {
                const char bracket = m_text[m_pos++];
                skipSpace();
                if (take(bracket == '[' ? ']' : '}')) {
                    // empty container: fall through to what follows a value
                } else {
                    open.push_back(bracket);
                    expectKey = bracket == '{';
                    continue;
                }
            } else if (!scalar()) {
                return false;
            }
            // What may follow a complete value.
            for (;;) {
                skipSpace();
                if (open.empty()) {
                    return m_pos == m_text.size();
                }
                if (take(',')) {
                    skipSpace();
                    expectKey = open.back() == '{';
                    break;
                }
                if (!take(open.back() == '[' ? ']' : '}')) {
                    return false;
                }
                open.pop_back();
            }
        }
    }

private:
    char peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }

    bool take(char c)
    {
        if (peek() != c || m_pos >= m_text.size()) {
            return false;
        }
        ++m_pos;
        return true;
    }

    void skipSpace()
    {
        while (m_pos < m_text.size() && isSpace(m_text[m_pos])) {
            ++m_pos;
        }
    }

    bool word(std::string_view w)
    {
        if (m_text.substr(m_pos, w.size()) != w) {
            return false;
        }
        m_pos += w.size();
        return true;
    }

    bool scalar()
    {
        switch (peek()) {
        case '"':
            return string();
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return number();
        }
    }

    bool digits()
    {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && isDigit(m_text[m_pos])) {
            ++m_pos;
        }
        return m_pos > start;
    }

    bool number()
    {
        take('-');
        if (take('0')) {
            // a leading zero stands alone
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits()) {
            return false;
        }
        if (take('e') || take('E')) {
            if (!take('+')) {
                take('-');
            }
            return digits();
        }
        return true;
    }

    bool string()
    {
        if (!take('"')) {
            return false;
        }
        while (m_pos < m_text.size()) {
            const auto c = static_cast<unsigned char>(m_text[m_pos++]);
            if (c == '"') {
                return true;
            }
            if (c < 0x20) {
                return false;
            }
            if (c == '\\') {
                const char e = peek();
                ++m_pos;
                if (e == 'u') {
                    for (int i = 0; i < 4; ++i) {
                        if (!isHex(peek())) {
                            return false;
                        }
                        ++m_pos;
                    }
                } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos || e == '\0') {
                    return false;
                }
            }
        }
        return false;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

struct Collector
{
    std::vector<ResourceRef> found;
    std::unordered_set<std::string> seen; // the rid's length, the rid and the type name: one text per reference

    void walk(const JSONValue &value)
    {
        if (const auto *array = value.asArray()) {
            for (const JSONValue &element : *array) {
                walk(element);
            }
        } else if (const auto *object = value.asObject()) {
            if (auto reference = ref(value)) {
                std::string key = std::to_string(reference->rid.size()) + ':' + reference->rid
                    + std::string(reference->rtype.rawValue());
                if (seen.insert(std::move(key)).second) {
                    found.push_back(std::move(*reference));
                }
            }
            for (const auto &member : *object) {
                walk(member.second);
            }
        }
    }
};

}

SysJSONResult parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return SysJSONError { u"Empty body"_s };
    }
    const std::string utf8 = pellanor::toStdString(trimmed);
    pellanor::JSONError error;
    if (auto value = JSONValue::parse(utf8, &error)) {
        return std::move(*value);
    }
    if (SyntaxCheck(utf8).run()) {
        return SysJSONError { u"Unsupported JSON"_s };
    }
    if (error.message == "Unsupported JSON value") {
        return SysJSONError { u"The data is not valid JSON: a number is malformed."_s }; // the reader's word for it
    }
    return SysJSONError { pellanor::toQString(error.message) };
}

bool contains(const JSONValue &value, const std::string &string)
{
    if (const auto *text = value.asString()) {
        return *text == string;
    }
    if (const auto *array = value.asArray()) {
        return std::any_of(array->begin(), array->end(), [&](const JSONValue &e) { return contains(e, string); });
    }
    if (const auto *object = value.asObject()) {
        return std::any_of(object->begin(), object->end(), [&](const auto &m) { return contains(m.second, string); });
    }
    return false;
}

std::optional<ResourceRef> ref(const JSONValue &value)
{
    const JSONValue *rid = value.find("rid");
    const JSONValue *rtype = value.find("rtype");
    if (!rid || !rtype || !rid->asString() || !rtype->asString()) {
        return std::nullopt;
    }
    return ResourceRef { .rid = *rid->asString(), .rtype = pellanor::ResourceType::fromRawValue(*rtype->asString()) };
}

std::vector<ResourceRef> refs(const JSONValue &value)
{
    Collector collector;
    collector.walk(value);
    return std::move(collector.found);
}

QByteArray prettyUTF8(const pellanor::JSONValue &value)
{
    QByteArray bytes;
    const bool written = pellanor::writePrettyInto(value, [&bytes](std::size_t size) {
        bytes.resize(qsizetype(size));
        return bytes.data();
    });
    return written ? bytes : QByteArray();
}

}
