/*
 * Checks the text typed as a bridge address and returns the first problem as a sentence for the
 * user, or nothing when the form is acceptable. hostFormProblem() rules out general mistakes,
 * splits off brackets and port, and passes the rest to the IPv6, IPv4 or host name check. It
 * judges the form alone and contacts nothing.
 */
#include "app/HostForm.h"

#include <algorithm>

#include <QHostAddress>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// Accepts ASCII digits only, where QChar::isDigit() would take those of other scripts as well.
// Empty text counts as no number, so "name:" is refused.
bool allDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

std::optional<QString> portProblem(QStringView port)
{
    // The length is tested before the conversion, so toInt() sees at most 99999 and can't
    // overflow.
    if (!allDigits(port) || port.size() > 5 || port.toInt() < 1 || port.toInt() > 65535) {
        return u"The port after \u201C:\u201D must be a number from 1 to 65535."_s;
    }
    return std::nullopt;
}

std::optional<QString> ipv6Problem(const QString &address)
{
    QString plain = address;
    if (const qsizetype zone = plain.indexOf(u'%'); zone >= 0) {
        plain.truncate(zone); // the interface of a link-local address
    }
    QHostAddress parsed;
    if (!parsed.setAddress(plain) || parsed.protocol() != QAbstractSocket::IPv6Protocol) {
        return u"\u201C"_s + address + u"\u201D isn't a valid IPv6 address."_s;
    }
    return std::nullopt;
}

// Called for text made of digits and dots alone, so toInt() meets no other characters. Splitting
// keeps empty parts, which is how "1..2.3" is caught although it has four.
std::optional<QString> ipv4Problem(const QString &address)
{
    const QStringList numbers = address.split(u'.');
    if (numbers.size() != 4
        || std::any_of(numbers.begin(), numbers.end(), [](const QString &n) { return n.isEmpty(); })) {
        return u"An IPv4 address has four numbers separated by dots, such as 192.168.1.2."_s;
    }
    for (const QString &number : numbers) {
        if (number.size() > 3 || number.toInt() > 255) {
            return u"\u201C"_s + number
                + u"\u201D is too large for an IPv4 address: each of its four numbers goes from 0 to 255."_s;
        }
        // A single "0" passes, but "010" does not: some address parsers read a leading zero as
        // octal, which would make it 8.
        if (number.size() > 1 && number.startsWith(u'0')) {
            return u"Write the numbers of an IPv4 address without leading zeros, as in 192.168.1.2."_s;
        }
    }
    return std::nullopt;
}

std::optional<QString> hostNameProblem(const QString &name)
{
    for (const QChar c : name) {
        // ASCII only: a name in another script would need its own encoding, which the client does not make.
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'-' || c == u'.' || c == u'_';
        if (!allowed) {
            return u"\u201C"_s + c + u"\u201D can't be part of an address."_s;
        }
    }
    QString labels = name;
    if (labels.endsWith(u'.')) {
        labels.chop(1); // the root of a fully qualified name
    }
    // Measured without the final dot, so a name of 253 characters plus that dot passes.
    if (labels.size() > 253) {
        return u"A host name has at most 253 characters."_s;
    }
    for (const QString &label : labels.split(u'.')) {
        if (label.isEmpty()) {
            return u"A host name has no empty part between its dots."_s;
        }
        if (label.size() > 63) {
            return u"Each part of a host name between dots has at most 63 characters."_s;
        }
        if (label.startsWith(u'-') || label.endsWith(u'-')) {
            return u"A part of a host name can't begin or end with \u201C-\u201D."_s;
        }
    }
    return std::nullopt;
}

}

std::optional<QString> hostFormProblem(const QString &host)
{
    if (host.isEmpty()) {
        return u"Enter the bridge's IP address or host name."_s;
    }
    if (const qsizetype scheme = host.indexOf(u"://"_s); scheme >= 0) {
        return u"Enter the address alone, without \u201C"_s + host.left(scheme + 3) + u"\u201D."_s;
    }
    if (std::any_of(host.begin(), host.end(), [](QChar c) { return c.isSpace(); })) {
        return u"An address has no spaces."_s;
    }
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0) {
            return u"An IPv6 address in brackets needs its closing \u201C]\u201D."_s;
        }
        // In "[fd00::2]:443" the bracket closes at 8, so `rest` is ":443" and the address is the 7
        // characters from 1. A port problem is reported before one in the address.
        const QStringView rest = QStringView(host).mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':')) {
            return u"Only a port can follow \u201C]\u201D, as in [fd00::2]:443."_s;
        }
        if (!rest.isEmpty()) {
            if (auto problem = portProblem(rest.mid(1))) {
                return problem;
            }
        }
        return ipv6Problem(host.mid(1, close - 1));
    }
    const qsizetype colons = host.count(u':');
    if (colons > 1) {
        return ipv6Problem(host); // no port without brackets: its last group would read as one
    }
    QString name = host;
    if (colons == 1) {
        const qsizetype colon = host.indexOf(u':');
        name = host.left(colon);
        if (name.isEmpty()) {
            return u"Enter the bridge's IP address or host name before the port."_s;
        }
        if (auto problem = portProblem(QStringView(host).mid(colon + 1))) {
            return problem;
        }
    }
    const bool numeric
        = std::all_of(name.begin(), name.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'.'; });
    return numeric ? ipv4Problem(name) : hostNameProblem(name);
}

}
