/*
 * Builds a settings page from stacked widgets: rows go into a section's painted card, sections
 * into a scrolling column. A labelled row is wrapped in a widget and then added like a full-width
 * one. The card's layout alternates rows and hairlines, and hiding a row relies on that order to
 * find its line.
 */
#include "shared/SettingsForm.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// The card behind a section's rows, in the palette's content colour so it stands off the window.
class SectionCard final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::color(Theme::separator, palette()), 1));
        painter.setBrush(palette().color(QPalette::Base));
        // A pen 1 wide straddles its path, so the half-pixel inset keeps the whole outline inside
        // the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// The line between two rows. Its colour is read from the palette at each paint, so it follows a
// palette change.
class Hairline final : public QWidget
{
public:
    explicit Hairline(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Theme::color(Theme::separator, palette()));
    }
};

}

QLabel *styledLabel(const QString &text, TextStyle style, Theme::Role role, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(textFont(style, style == TextStyle::headline ? QFont::DemiBold : QFont::Normal));
    setTextRole(label, role);
    return label;
}

SettingsSection::SettingsSection(const QString &header, QWidget *parent)
    : QWidget(parent)
    , m_card(new SectionCard(this))
    , m_rows(new QVBoxLayout(m_card))
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(5);
    if (!header.isEmpty()) {
        QLabel *title = styledLabel(header, TextStyle::headline, Theme::label, this);
        title->setObjectName(u"sectionHeader"_s);
        title->setContentsMargins(4, 0, 0, 0);
        m_column->addWidget(title);
    }
    m_rows->setContentsMargins(12, 4, 12, 4);
    m_rows->setSpacing(0);
    m_column->addWidget(m_card);
}

void SettingsSection::addRow(QWidget *row)
{
    // Rows land on even positions and hairlines on odd ones: the third row is at 4, its line at 3.
    // setRowVisible() needs this, so nothing else may enter m_rows.
    if (m_rows->count() > 0) {
        m_rows->addWidget(new Hairline(m_card));
    }
    row->setParent(m_card);
    // Overwrites margins the row came with; the labelled overload clears its layout's margins so
    // that these 6 are the only ones.
    row->setContentsMargins(0, 6, 0, 6);
    m_rows->addWidget(row);
}

QWidget *SettingsSection::addRow(const QString &label, QWidget *content)
{
    auto *row = new QWidget(m_card);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto *title = new QLabel(label, row);
    title->setObjectName(u"rowLabel"_s);
    line->addWidget(title);
    line->addStretch(1);
    content->setParent(row);
    line->addWidget(content);
    addRow(row);
    return row;
}

void SettingsSection::setRowVisible(QWidget *row, bool visible)
{
    const int index = m_rows->indexOf(row);
    // Only the row itself is found here: for a labelled row that is the widget addRow() returned,
    // not its content.
    if (index < 0) {
        return;
    }
    row->setVisible(visible);
    if (index > 0) {
        if (QWidget *hairline = m_rows->itemAt(index - 1)->widget()) {
            hairline->setVisible(visible);
        }
    }
}

QLabel *SettingsSection::setFooter(const QString &text)
{
    QLabel *footer = styledLabel(text, TextStyle::caption, Theme::secondaryLabel, this);
    footer->setObjectName(u"sectionFooter"_s);
    footer->setWordWrap(true);
    footer->setContentsMargins(4, 0, 4, 0);
    // Lands under the card, which the constructor has already put in the column.
    m_column->addWidget(footer);
    return footer;
}

QWidget *makeSettingsPage(const std::vector<QWidget *> &sections, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Sections have to fit the page's width, as no horizontal bar appears.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(18);
    for (QWidget *section : sections) {
        column->addWidget(section);
    }
    // Takes the spare height, so that a few sections stay together at the top of a tall page.
    column->addStretch(1);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

}
