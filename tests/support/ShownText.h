#pragma once

#include <QAction>
#include <QMenu>
#include <QString>
#include <QStringList>

namespace vrktest
{

// A menu, action or button text as the user sees it: "&&" shows one "&", a lone "&" marks the next letter as the
// mnemonic and is not drawn.
inline QString shownText(const QString &text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i; // "&&" keeps the second, "&x" keeps x
        } else if (text[i] == u'&') {
            continue;
        }
        shown += text[i];
    }
    return shown;
}

// The text without the marks that set names off as isolated runs (U+2068 … U+2069), which are not drawn.
inline QString withoutIsolates(QString text)
{
    return text.remove(QChar(0x2068)).remove(QChar(0x2069));
}

// The shown texts of a menu's items, separators left out.
inline QStringList shownTexts(const QMenu &menu)
{
    QStringList texts;
    for (const QAction *action : menu.actions()) {
        if (!action->isSeparator()) {
            texts << shownText(action->text());
        }
    }
    return texts;
}

}
