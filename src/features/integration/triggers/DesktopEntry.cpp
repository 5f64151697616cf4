/*
 * Reads the name and the hidden flag out of a desktop entry, and turns a desktop file's path into
 * its ID and back into a path. The language list built from the locale runs from most to least
 * specific, and the parser takes that order as its preference when it picks a translated name. The
 * ID is the file name without its suffix, which the lookup adds again. Nothing is kept between
 * calls.
 */
#include "features/integration/triggers/DesktopEntry.h"

#include <vector>

#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// The escapes a desktop file's string values may hold.
QString unescaped(QStringView value)
{
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash that ends the value has nothing to escape and stays as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            text += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case u's':
            text += u' ';
            break;
        case u'n':
            text += u'\n';
            break;
        case u't':
            text += u'\t';
            break;
        case u'r':
            text += u'\r';
            break;
        default:
            // This also covers the escaped backslash: two in the file become one.
            text += next;
            break;
        }
    }
    return text;
}

// "de_AT.UTF-8@euro" as the keys spell it: "de_AT@euro" loses its encoding.
QString withoutEncoding(const QString &language)
{
    const qsizetype dot = language.indexOf(u'.');
    if (dot < 0) {
        return language;
    }
    // Searching from the dot on finds the modifier behind the encoding: left(5) gives "de_AT",
    // mid(11) gives "@euro".
    const qsizetype at = language.indexOf(u'@', dot);
    return language.left(dot) + (at < 0 ? QString() : language.mid(at));
}

}

std::optional<DesktopEntry> parseDesktopEntry(QByteArrayView bytes, const QStringList &languages)
{
    // Checked before decoding, so an oversized file costs no conversion.
    if (bytes.size() > desktopEntryMaxBytes) {
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(bytes);
    bool inEntry = false;
    bool sawEntry = false;
    QString plainName;
    std::optional<QString> noDisplay;
    // One slot per wanted language, at the same index, so the order of the file's lines doesn't
    // affect the preference.
    std::vector<std::optional<QString>> localised(std::size_t(languages.size()));
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        if (line.startsWith(u'[')) {
            if (inEntry) {
                break; // the group ends at the next header
            }
            inEntry = line == u"[Desktop Entry]";
            sawEntry = sawEntry || inEntry;
            continue;
        }
        if (!inEntry) {
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0) {
            continue;
        }
        const QStringView key = line.left(equals).trimmed();
        const QStringView value = line.mid(equals + 1).trimmed();
        if (key == u"Name") {
            if (plainName.isNull()) {
                plainName = unescaped(value);
            }
        } else if (key == u"NoDisplay") {
            if (!noDisplay) {
                noDisplay = value.toString();
            }
        } else if (key.startsWith(u"Name[") && key.endsWith(u']')) {
            // "Name[de]" has 8 characters: mid(5, 2) leaves "de".
            const QStringView language = key.mid(5, key.size() - 6);
            for (qsizetype i = 0; i < languages.size(); ++i) {
                // The first of duplicate keys wins, as for the two plain keys above.
                if (language == languages.at(i) && !localised[std::size_t(i)]) {
                    localised[std::size_t(i)] = unescaped(value);
                }
            }
        }
    }
    if (!sawEntry) {
        return std::nullopt;
    }
    // A missing key compares unequal, so the entry counts as shown.
    DesktopEntry entry { .name = plainName, .noDisplay = noDisplay == u"true" };
    // An empty translation is passed over for the next language, and at last for the plain name.
    for (const std::optional<QString> &name : localised) {
        if (name && !name->isEmpty()) {
            entry.name = *name;
            break;
        }
    }
    return entry;
}

QStringList desktopEntryLanguages()
{
    QStringList languages;
    const auto add = [&languages](const QString &language) {
        if (!language.isEmpty() && !languages.contains(language)) {
            languages.append(language);
        }
    };
    for (const QString &wanted : QLocale().uiLanguages()) {
        QString language = withoutEncoding(wanted);
        // Qt separates with hyphens, the keys with underscores.
        language.replace(u'-', u'_');
        const qsizetype at = language.indexOf(u'@');
        const QString modifier = at < 0 ? QString() : language.mid(at);
        const QString base = at < 0 ? language : language.left(at);
        const QString lang = base.section(u'_', 0, 0);
        // "sr_RS@latin" yields sr_RS@latin, sr_RS, sr@latin, sr; a repeated one keeps its earlier
        // place.
        add(base + modifier);
        add(base);
        add(lang + modifier);
        add(lang);
    }
    return languages;
}

QString desktopFileID(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    if (name.endsWith(u".desktop"_s)) {
        name.chop(8);
    }
    return name;
}

QString locateDesktopFile(const QString &desktopID)
{
    // A slash would let the ID name a path instead of a file directly in an applications
    // directory.
    if (desktopID.isEmpty() || desktopID.contains(u'/')) {
        return {};
    }
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopID + u".desktop"_s);
}

}
