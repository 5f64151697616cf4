/*
 * Builds the layout pieces that detail pages are put together from: a scrolling column, wrapping
 * text, a tinted icon tile and a rule line. The functions create widgets and hand back the layout
 * or label for the caller to go on filling or placing. The tile paints itself and looks its
 * colours up at each paint.
 */
#include "features/automation/AutoDetailPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "features/automation/AutomationViews.h"
#include "symbols/Symbols.h"

namespace vantrelisk
{

QVBoxLayout *makeAutoScrollPage(QWidget &page)
{
    auto *outer = new QVBoxLayout(&page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(&page);
    scroll->setAccessibleName(QStringLiteral("Details"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which makes wrapping labels wrap; with the
    // horizontal bar off, anything with a wider minimum is cut at the edge.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    // The scroll area takes ownership of the parentless content here. The layout has to be on it
    // by now, as Qt asks for setWidget().
    scroll->setWidget(content);
    outer->addWidget(scroll);
    return column;
}

QLabel *autoWrappingLabel(const QString &text, TextStyle style, Theme::Role role, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps Qt from guessing at rich text, so angle brackets in a name show as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(textFont(style));
    setTextRole(label, role);
    return label;
}

AutoTintedTile::AutoTintedTile(
    QString symbol, Theme::Role symbolRole, Theme::Role fill, double fillAlpha, QWidget *parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_role(symbolRole)
    , m_fill(fill)
    , m_alpha(fillAlpha)
{
    setFixedSize(48, 48);
}

void AutoTintedTile::setRole(Theme::Role role)
{
    m_role = role;
    // The role is read only while painting, so a repaint has to be asked for.
    update();
}

void AutoTintedTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(rect()), 10, 10);
    // Colours are resolved from the current palette here and not stored, so a repaint after a
    // palette change picks up the new ones.
    painter.fillPath(square, withAlpha(Theme::color(m_fill, palette()), m_alpha));
    // Insets of 11 on each side leave the symbol 48 - 22 = 26 points square.
    paintSymbol(painter, m_symbol, QRectF(rect()).adjusted(11, 11, -11, -11), Theme::color(m_role, palette()));
}

QHBoxLayout *makeAutoRuleLine(const QString &status, const pellanor::V1Phrases &sentence, const QString &sentenceName,
    const std::vector<AutoRuleCaption> &captions, int spacing, QWidget *parent)
{
    // The row has no parent: it is the caller's until added to another layout, while the widgets
    // in it are given `parent` at once.
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // The dot sits level with the sentence's first line.
    auto *dotHolder = new QVBoxLayout;
    dotHolder->setContentsMargins(0, 5, 0, 0);
    dotHolder->addWidget(new AutoStatusDot(status, parent));
    // Takes up the height below the dot, so a sentence that wraps or has captions doesn't pull it
    // down to the middle.
    dotHolder->addStretch(1);
    row->addLayout(dotHolder);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(spacing);
    auto *phrases = new AutoPhraseText(sentence, textFont(TextStyle::callout), parent);
    phrases->setObjectName(sentenceName);
    texts->addWidget(phrases);
    for (const AutoRuleCaption &caption : captions) {
        auto *label = new QLabel(caption.text, parent);
        label->setObjectName(caption.objectName);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(textFont(TextStyle::caption));
        setTextRole(label, Theme::secondaryLabel);
        texts->addWidget(label);
    }
    // The texts take all spare width, so a button the caller appends ends up at the right edge.
    row->addLayout(texts, 1);
    return row;
}

}
