/*
 * Shows a symbol beside a text limited to two lines, with both set through setMessage(). The
 * widget starts hidden, and each message sets its visibility by whether the text is empty. Whether
 * the text was cut depends on the width, so the tooltip is worked out again after each message and
 * each resize. The getters read from the two child widgets, which hold the only copy of the state.
 */
#include "shared/FooterMessage.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "shared/LineLimitedLabel.h"
#include "shared/SymbolView.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

FooterMessage::FooterMessage(TextStyle style, QWidget *parent)
    : QWidget(parent)
{
    const QFont font = textFont(style);
    const QFontMetrics metrics(font);
    // The symbol a little taller than the text's capitals, level with the first line.
    const int side = QFontInfo(font).pixelSize() + 2;
    m_symbol = new SymbolView(u"exclamationmark.triangle.fill"_s, QSize(side, side), Theme::red, this);
    m_symbol->setObjectName(u"footerSymbol"_s);
    m_text = new LineLimitedLabel(maxLines, this);
    m_text->setObjectName(u"footerText"_s);
    m_text->setFont(font);
    setTextRole(m_text, Theme::red);
    // Centred in a footer row that its buttons make taller than its lines.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    auto *row = new QHBoxLayout;
    column->addLayout(row);
    column->addStretch(1);
    row->setSpacing(5);
    auto *symbolColumn = new QVBoxLayout;
    // Centres the symbol on the first line: a line spacing of 20 and a side of 15 give 2 pixels
    // above. A symbol taller than the line gets 0, not a negative margin.
    symbolColumn->setContentsMargins(0, std::max(0, (metrics.lineSpacing() - side) / 2), 0, 0);
    symbolColumn->addWidget(m_symbol);
    symbolColumn->addStretch(1);
    row->addLayout(symbolColumn);
    row->addWidget(m_text, 1);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Wrapping makes the height depend on the width, so the parent's layout has to ask for it by
    // width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    hide();
}

void FooterMessage::setError(const QString &text)
{
    setMessage(u"exclamationmark.triangle.fill"_s, Theme::red, text);
}

void FooterMessage::setMessage(const QString &symbol, Theme::Role role, const QString &text)
{
    m_symbol->setSymbol(symbol);
    m_symbol->setRole(role);
    setTextRole(m_text, role);
    m_text->setText(text);
    setVisible(!text.isEmpty());
    // Must follow setText(), since it examines the lines of the new text.
    offerWholeText();
}

void FooterMessage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    offerWholeText();
}

void FooterMessage::offerWholeText()
{
    const QStringList shown = lines();
    // A final ellipsis counts as a cut only if the text does not end with one itself.
    const bool cut = !shown.isEmpty() && shown.last().endsWith(u'\u2026') && !text().endsWith(u'\u2026');
    setToolTip(cut ? text() : QString());
}

QString FooterMessage::text() const
{
    return m_text->text();
}

QString FooterMessage::symbol() const
{
    return m_symbol->symbol();
}

Theme::Role FooterMessage::role() const
{
    return m_symbol->role();
}

QStringList FooterMessage::lines() const
{
    return m_text->lines();
}

}
