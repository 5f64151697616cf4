/*
 * Shows the bridge's sensors as one row of capsule-shaped chips in a scroll area without bars.
 * HomeSensorStrip::refresh() reads the entries from the connection, matches them to the chips it
 * already has by ID, and passes each entry on with the current time. A clock tick runs the same
 * refresh, so that texts depending on the time move on without a bridge event. A chip compares
 * what it is given with what it last showed and rebuilds its labels only on a difference. What it
 * paints and the face behind its symbol both follow from the stored entry and the palette.
 */
#include "features/home/overview/HomeSensorStrip.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "shell/SysScreenTime.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// A small icon and its text, two points apart.
QWidget *compactLabel(const QString &symbol, const QString &text, Theme::Role role, QWidget *parent)
{
    auto *item = new QWidget(parent);
    auto *row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // The status text comes without an icon; an empty symbol leaves the label alone in the row.
    if (!symbol.isEmpty()) {
        row->addWidget(new SymbolView(symbol, QSize(10, 10), role, item));
    }
    auto *label = new QLabel(text, item);
    label->setObjectName(u"homeSensorValue"_s);
    label->setFont(figureFont(TextStyle::caption));
    label->setTextFormat(Qt::PlainText);
    setTextRole(label, role);
    row->addWidget(label);
    // HomeSensorChip::valueText() reads the text back from this property, so an item without it
    // would leave a blank in the value line and in the accessible name.
    item->setProperty("plainText", text);
    return item;
}

}

HomeSensorChip::HomeSensorChip(QWidget *parent)
    : QWidget(parent)
    , m_disc(new QWidget(this))
    , m_symbol(new SymbolView({}, QSize(16, 16), Theme::secondaryLabel, m_disc))
    , m_name(new QLabel(this))
    , m_values(new QWidget(this))
    , m_valueRow(new QHBoxLayout(m_values))
{
    setObjectName(u"homeSensorChip"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 14, 6);
    row->setSpacing(10);
    // The disc is 30 points and the symbol 16, which leaves (30 - 16) / 2 = 7 on each side. No
    // layout holds the symbol, so a change to either size needs a new offset in the move below.
    m_disc->setFixedSize(30, 30);
    m_symbol->move(7, 7); // centred in the disc
    row->addWidget(m_disc);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    m_name->setObjectName(u"homeSensorName"_s);
    m_name->setFont(textFont(TextStyle::callout, QFont::Medium));
    m_name->setTextFormat(Qt::PlainText);
    m_valueRow->setContentsMargins(0, 0, 0, 0);
    m_valueRow->setSpacing(8);
    column->addWidget(m_name);
    column->addWidget(m_values);
    row->addLayout(column);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HomeSensorChip::setEntry(const HomeSensorEntry &entry, const QDateTime &now)
{
    // The status depends on the time as well as on the entry: an unchanged entry whose text goes
    // from "2 min. ago" to "3 min. ago" must still be redrawn. The outer optional of m_shownStatus
    // is empty until the first call, so that call gets past the comparison even if the entry
    // equals a default one without a status.
    const std::optional<SensorStatus> shownStatus = sensorStatus(entry, now);
    if (m_shownStatus && *m_shownStatus == shownStatus && entry == m_entry) {
        return;
    }
    m_shownStatus = shownStatus;
    m_entry = entry;
    const bool motion = entry.motion == true;
    m_symbol->setSymbol(sensorSymbol(entry));
    m_symbol->setRole(motion ? Theme::green : Theme::secondaryLabel);
    m_symbol->setPulsing(motion);
    showDiscFace();
    m_name->setText(sensorDisplayName(entry.name));
    // takeAt() gives up the layout item but does not delete the widget in it, so both are deleted
    // here. Without this the old values would stay beside the new ones.
    while (QLayoutItem *item = m_valueRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (entry.celsius) {
        m_valueRow->addWidget(compactLabel(
            u"thermometer.medium"_s, sensorTemperatureText(*entry.celsius), Theme::secondaryLabel, m_values));
    }
    if (entry.lux) {
        m_valueRow->addWidget(compactLabel(u"sun.max"_s, sensorLuxText(*entry.lux), Theme::secondaryLabel, m_values));
    }
    if (const std::optional<SensorStatus> status = sensorStatus(entry, now)) {
        m_valueRow->addWidget(
            compactLabel({}, status->text, status->motion ? Theme::green : Theme::secondaryLabel, m_values));
    }
    // A hidden row takes no space in the column, so a sensor without values leaves no gap under
    // its name.
    m_values->setVisible(m_valueRow->count() > 0);
    // Read after the row is rebuilt, because valueText() collects its parts from the labels now in
    // the row. The order of the blocks above (temperature, light level, status) is thus also the
    // order in which they are read out.
    QStringList parts { m_name->text() };
    if (!valueText().isEmpty()) {
        parts << valueText();
    }
    setAccessibleName(parts.join(u", "_s));
    adjustSize();
    update();
}

bool HomeSensorChip::isPulsing() const
{
    return m_symbol->isPulsing();
}

QString HomeSensorChip::valueText() const
{
    QStringList parts;
    for (int index = 0; index < m_valueRow->count(); ++index) {
        parts << m_valueRow->itemAt(index)->widget()->property("plainText").toString();
    }
    return parts.join(u' ');
}

void HomeSensorChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool motion = m_entry.motion == true;
    // Drawn half a point inside the edges, so that the one-point outline falls wholly within the
    // widget and is not cut off.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(palette().color(QPalette::AlternateBase));
    painter.setPen(QPen(withAlpha(Theme::color(motion ? Theme::green : Theme::separator, palette()), 0.6), 1));
    painter.drawPath(capsulePath(capsule));
    // The circle is taken from the place the layout gave m_disc, so the backdrop stays under the
    // symbol when margins or spacing change.
    const QRectF disc = QRectF(m_disc->geometry());
    painter.setPen(Qt::NoPen);
    painter.setBrush(discFill());
    painter.drawEllipse(disc);
}

// Both paintEvent() and showDiscFace() take the fill from here; if they differed, the symbol would
// stand on a visible square.
QColor HomeSensorChip::discFill() const
{
    return m_entry.motion == true ? withAlpha(Theme::color(Theme::green, palette()), 0.25)
                                  : Theme::color(Theme::quaternaryLabel, palette());
}

void HomeSensorChip::showDiscFace()
{
    // The symbol stands on the disc: its colour is held on the disc as it shows over the chip.
    const QColor chip = palette().color(QPalette::AlternateBase);
    const QColor fill = discFill();
    // The fill is translucent, so the colour seen is a blend: with motion its alpha is 0.25, which
    // gives one part green to three parts of the chip's colour.
    const QColor face = mixed(chip, opaque(fill), fill.alphaF());
    QPalette faces = palette();
    for (const QPalette::ColorRole role : { QPalette::Window, QPalette::Base, QPalette::AlternateBase }) {
        faces.setColor(role, face);
    }
    // Setting a palette makes Qt send change events and repaint, so it is done only when the
    // colours differ.
    if (m_disc->palette() != faces) {
        m_disc->setPalette(faces);
    }
    // The symbol paints that face itself, so that each step of its pulse repaints the symbol alone.
    m_symbol->setFace(chip.alpha() == 255 ? std::optional(face) : std::nullopt);
}

void HomeSensorChip::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The blended face is computed from the palette, so a switch of theme would leave the old
    // colour behind the symbol until the next change of the entry.
    if (event->type() == QEvent::PaletteChange) {
        showDiscFace();
    }
}

HomeSensorStrip::HomeSensorStrip(pellanor::BridgeConnection &connection, pellanor::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_connection(connection)
    , m_time(new SysScreenTime(clock, this))
    , m_scroll(new QScrollArea(this))
    , m_row(new QWidget)
    , m_layout(new QHBoxLayout(m_row))
{
    setObjectName(u"homeSensorStrip"_s);
    connect(m_time, &SysScreenTime::ticked, this, &HomeSensorStrip::refresh); // a chip redraws only if its text moved
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *title = new QLabel(u"Sensors"_s, this);
    title->setObjectName(u"homeSensorsTitle"_s);
    title->setFont(textFont(TextStyle::headline, QFont::DemiBold));
    setTextRole(title, Theme::secondaryLabel);
    column->addWidget(title);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_layout->setContentsMargins(0, 2, 0, 2);
    m_layout->setSpacing(10);
    m_layout->setSizeConstraint(QLayout::SetFixedSize);
    m_scroll->setWidget(m_row);
    // The viewport and the row are both left unfilled, so that the page shows between the chips.
    m_row->setAutoFillBackground(false); // after setWidget, which turns it on
    column->addWidget(m_scroll);
    refresh();
}

void HomeSensorStrip::refresh()
{
    const std::vector<HomeSensorEntry> entries = homeSensorEntries(m_connection);
    const QDateTime now = m_time->now();
    // Chips still wanted move from m_chips to this map, so what is left in m_chips after the loop
    // belongs to sensors that are gone.
    std::map<std::string, HomeSensorChip *> kept;
    int index = 0;
    for (const HomeSensorEntry &entry : entries) {
        HomeSensorChip *chip = nullptr;
        if (auto found = m_chips.find(entry.id); found != m_chips.end()) {
            chip = found->second;
            m_chips.erase(found);
        } else {
            chip = new HomeSensorChip(m_row);
        }
        chip->setEntry(entry, now);
        // A new chip has index -1 and is inserted; an old one is moved only when out of place.
        // With A, B, C in the row and the entries A, C, chip C moves from 2 to 1 and B ends up
        // last, to be deleted below.
        if (m_layout->indexOf(chip) != index) {
            m_layout->removeWidget(chip);
            m_layout->insertWidget(index, chip);
        }
        kept.emplace(entry.id, chip);
        ++index;
    }
    for (auto &[id, chip] : m_chips) {
        delete chip;
    }
    m_chips = std::move(kept);
    m_row->adjustSize();
    // The scroll area has no vertical bar, so its height follows the row's and no chip is cut off.
    m_scroll->setFixedHeight(m_row->sizeHint().height());
    setVisible(!entries.empty());
}

// Gives null for a device without a chip. The strip keeps ownership: the next refresh() deletes
// the chip if its device is no longer listed.
HomeSensorChip *HomeSensorStrip::chip(const std::string &deviceID) const
{
    const auto found = m_chips.find(deviceID);
    return found == m_chips.end() ? nullptr : found->second;
}

}
