/*
 * Trims text and makes message boxes show their texts literally.
 */
#include "app/AppStyle.h"

#include <QLabel>
#include <QMessageBox>

namespace vantrelisk
{

QString trimmedSpacesAndTabs(const QString &text)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    // For "  a\t" start stops at 2 and end at 3, leaving "a". Text of blanks alone makes them meet
    // and gives an empty string.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start])) {
        ++start;
    }
    while (end > start && blank(text[end - 1])) {
        --end;
    }
    return text.mid(start, end - start);
}

void setPlainMessageTexts(QMessageBox &box)
{
    box.setTextFormat(Qt::PlainText);
    // Reaches only labels that exist by now, so call this after the box's texts are set.
    for (QLabel *label : box.findChildren<QLabel *>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
}

}
