/*
 * Shows one light as a row with its badge, name, state, brightness and power, and opens an
 * inspector popup for it. State enters through setLight(), which stores the light and refreshes
 * the widgets from it. The click and slider handlers go the other way: they send a command for the
 * stored light's id over the connection and leave the stored light alone, so the row's texts
 * change with the next setLight(). Hover, the popup and palette changes meet in
 * updateInspectorOpacity(), which works out the settings button's opacity from the current flags.
 * A small fallback inspector stands in when the screen registry offers none.
 */
#include "features/home/HomeLightRow.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/home/HomeMenus.h"
#include "features/home/HomeSupport.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/store/LightCommands.h"
#include "shared/BrightnessSlider.h"
#include "shared/Buttons.h"
#include "shared/PopupPlace.h"
#include "shared/EmptyState.h"
#include "shared/FocusRing.h"
#include "shared/PowerToggle.h"
#include "shared/Theme.h"
#include "shell/ScreenRegistry.h"
#include "symbols/LightBadge.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;

namespace vantrelisk
{

namespace
{

// Follows the light by id: its name while it exists, the not-found state once it is gone.
class FallbackInspector final : public QWidget
{
public:
    // Keeps a reference to the connection, which must outlive the widget. The first refresh() is
    // called by hand because the watcher reports only changes.
    FallbackInspector(std::string lightID, pellanor::BridgeConnection &connection)
        : m_lightID(std::move(lightID))
        , m_connection(connection)
        , m_watcher(connection, { pellanor::ResourceType::light })
        , m_layout(new QVBoxLayout(this))
    {
        setObjectName(u"lightInspectorFallback"_s);
        connect(&m_watcher, &pellanor::ConnectionWatcher::changed, this, [this] { refresh(); });
        refresh();
    }

private:
    // A renamed light just gets new text in the existing label. Any other case clears the layout
    // and rebuilds it, so a light that disappears turns into the empty state, and one that returns
    // gets a new label.
    void refresh()
    {
        const std::shared_ptr<const pellanor::Light> light = m_connection.light(m_lightID);
        if (light && m_name) {
            m_name->setText(toQString(light->name()));
            return;
        }
        // takeAt() hands over the layout item but leaves its widget alive, so both are deleted.
        while (QLayoutItem *item = m_layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // The label was deleted with the layout's contents; without this reset the next refresh()
        // would write into a dead object.
        m_name = nullptr;
        if (light) {
            m_name = new QLabel(toQString(light->name()), this);
            m_name->setObjectName(u"lightInspectorName"_s);
            m_name->setFont(textFont(TextStyle::title3, QFont::DemiBold));
            m_layout->addWidget(m_name, 0, Qt::AlignTop | Qt::AlignLeft);
        } else {
            m_layout->addWidget(new EmptyState(
                u"Light not found"_s, u"lightbulb.slash"_s, u"It may have been deleted."_s, EmptyState::Style::page));
        }
    }

    std::string m_lightID;
    pellanor::BridgeConnection &m_connection;
    pellanor::ConnectionWatcher m_watcher;
    QVBoxLayout *m_layout;
    QLabel *m_name = nullptr;
};

}

// The inspector has no parent yet; the caller has to put it into a layout or delete it.
// toggleInspector() adds it to the popup.
QWidget *makeFallbackLightInspector(const std::string &lightID, const ScreenContext &context)
{
    return new FallbackInspector(lightID, context.connection);
}

HomeLightRow::HomeLightRow(
    const ScreenContext &context, const pellanor::Light &light, const std::optional<QString> &subtitle, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_light(light)
    , m_badge(new LightBadge(light, 32, this))
    , m_name(new QLabel(this))
    , m_unreachable(new QLabel(this))
    , m_state(new QLabel(this))
    , m_room(new QLabel(this))
    , m_brightness(new BrightnessSlider(this))
    , m_inspectorButton(new QToolButton(this))
    , m_power(new PowerToggle(this))
{
    setObjectName(u"homeLightRow"_s);
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(12);
    auto *badgeButton = new ChromelessButton(m_badge, this);
    m_badgeButton = badgeButton;
    badgeButton->setObjectName(u"homeLightBadge"_s);
    // Reads the stored light at the moment of the click, not when connected. Until setLight()
    // brings a new state, a second click sends the same command again: with a stored light that is
    // off, both ask for on.
    connect(badgeButton, &QAbstractButton::clicked, this, [this] {
        pellanor::setOn(m_context.connection, m_light.id, !m_light.isOn(), homeTransitionMs(m_context.settings));
    });
    row->addWidget(badgeButton);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name->setObjectName(u"homeLightName"_s);
    // A light's name is free text; as plain text, any markup in it is shown as typed instead of
    // being interpreted.
    m_name->setTextFormat(Qt::PlainText);
    texts->addWidget(m_name);
    auto *stateLine = new QHBoxLayout;
    stateLine->setSpacing(6);
    const QColor orange = Theme::color(Theme::orange, palette());
    m_unreachable->setObjectName(u"homeLightUnreachable"_s);
    m_unreachable->setFont(textFont(TextStyle::caption));
    m_unreachable->setText(u"Unreachable"_s);
    setTextRole(m_unreachable, Theme::orange);
    auto *warningIcon = new QLabel(this);
    warningIcon->setPixmap(
        symbolPixmap(u"exclamationmark.triangle.fill"_s, QSize(10, 10), orange, devicePixelRatioF()));
    // setLight() finds the icon by this name and uses the result without a null check, so the two
    // strings must stay the same.
    warningIcon->setObjectName(u"homeLightUnreachableIcon"_s);
    stateLine->addWidget(warningIcon);
    stateLine->addWidget(m_unreachable);
    for (QLabel *label : { m_state, m_room }) {
        label->setFont(textFont(TextStyle::caption));
        label->setTextFormat(Qt::PlainText);
        setTextRole(label, Theme::secondaryLabel);
        stateLine->addWidget(label);
    }
    m_state->setObjectName(u"homeLightState"_s);
    // Has to come after the loop, which gives both labels the ordinary caption font.
    m_state->setFont(figureFont(TextStyle::caption)); // a brightness in place
    m_room->setObjectName(u"homeLightSubtitle"_s);
    stateLine->addStretch(1);
    texts->addLayout(stateLine);
    // A layout has no minimum width or size policy of its own, so the texts get a widget to carry
    // them. The labels move from the row into it and remain descendants of the row.
    auto *textColumn = new QWidget(this);
    textColumn->setLayout(texts);
    textColumn->setMinimumWidth(150);
    textColumn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A layout set on a widget takes the style's margins by default, unlike one nested in another
    // layout.
    texts->setContentsMargins(0, 0, 0, 0);
    row->addWidget(textColumn, 1);

    m_brightness->setObjectName(u"homeLightBrightness"_s);
    m_brightness->setBarHeight(22);
    m_brightness->setMinimumWidth(140);
    // The slider and the text column share spare width equally until the slider reaches this
    // limit; the rest then goes to the texts. Hiding the slider leaves its space to them too.
    m_brightness->setMaximumWidth(280);
    row->addWidget(m_brightness, 1);

    m_inspectorButton->setObjectName(u"homeLightInspectorButton"_s);
    m_inspectorButton->setAutoRaise(true);
    m_inspectorButton->setIcon(symbolIcon(u"slider.horizontal.3"_s));
    m_inspectorButton->setToolTip(u"Light settings"_s);
    // The button takes ownership of the effect, and updateInspectorOpacity() fetches it back from
    // there.
    m_inspectorButton->setGraphicsEffect(new QGraphicsOpacityEffect(m_inspectorButton));
    row->addWidget(m_inspectorButton);

    m_power->setObjectName(u"homeLightPower"_s);
    m_power->setControlSize(ControlSize::small);
    row->addWidget(m_power);

    connect(m_power, &PowerToggle::toggleRequested, this, [this](bool on) {
        pellanor::setOn(m_context.connection, m_light.id, on, homeTransitionMs(m_context.settings));
    });
    connect(m_brightness, &BrightnessSlider::valueEdited, this, [this](double percent) {
        pellanor::setBrightness(m_context.connection, m_light.id, percent, homeTransitionMs(m_context.settings));
    });
    connect(m_inspectorButton, &QToolButton::clicked, this, &HomeLightRow::toggleInspector);
    // Comes last because it touches all the widgets above and the opacity effect.
    setLight(light, subtitle);
}

// Left to the base class, the popup would be deleted as a child after this class's own members are
// gone, while its destroyed handler still reads them.
HomeLightRow::~HomeLightRow()
{
    delete m_popover; // while the button it reports to still stands
}

// Serves for the first fill and for every later update. The light is stored first, so commands
// sent afterwards go to the new id.
void HomeLightRow::setLight(const pellanor::Light &light, const std::optional<QString> &subtitle)
{
    m_light = light;
    m_subtitle = subtitle;
    const QString name = toQString(light.name());
    const bool on = light.isOn();
    const QColor tint = homeDisplayColor(light);
    m_badge->setLight(light);
    m_badgeButton->setToolTip(on ? u"Turn off"_s : u"Turn on"_s);
    // Built from the tooltip set just before, so the order matters: a light called Desk that is on
    // gives "Turn off Desk".
    m_badgeButton->setAccessibleName(m_badgeButton->toolTip() + u' ' + name); // one of many rows
    m_badgeButton->setAccessibleDescription(name);
    m_name->setText(name);
    // Reachability is looked up in the connection by id and not taken from the light passed in, so
    // it is as fresh as this call.
    const bool reachable = homeIsReachable(m_context.connection, light.id);
    m_unreachable->setVisible(!reachable);
    findChild<QLabel *>(u"homeLightUnreachableIcon"_s)->setVisible(!reachable);
    m_state->setText(homeStateText(light));
    m_room->setVisible(subtitle.has_value());
    m_room->setText(subtitle ? u"· "_s + *subtitle : QString());
    m_brightness->setVisible(light.isDimmable());
    m_brightness->setValue(light.brightness());
    m_brightness->setTint(tint);
    m_brightness->setShowsEnabled(on);
    m_power->setOn(on);
    m_power->setTint(tint);
    m_power->setAccessibleName(name + u" power"_s);
    m_inspectorButton->setAccessibleName(u"Settings for "_s + name);
    updateInspectorOpacity();
}

// Joins what the state line shows, in its order: a light out of reach, with the state text "Off"
// and the subtitle "Kitchen", gives "Unreachable Off · Kitchen". isVisibleTo() asks whether a
// label would show along with the row, so the answer also holds before the row is on screen.
QString HomeLightRow::stateText() const
{
    QStringList parts;
    if (m_unreachable->isVisibleTo(this)) {
        parts << m_unreachable->text();
    }
    parts << m_state->text();
    if (m_room->isVisibleTo(this)) {
        parts << m_room->text();
    }
    return parts.join(u' ');
}

// Answers from the label, so it reflects the last setLight() and not a later change in the
// connection.
bool HomeLightRow::isUnreachableShown() const
{
    return m_unreachable->isVisibleTo(this);
}

void HomeLightRow::toggleInspector()
{
    if (m_popover) {
        m_popover->close();
        return;
    }
    // As a popup it is a window of its own, yet the row stays its parent and owner.
    auto *popover = new QWidget(this, Qt::Popup);
    popover->setObjectName(u"homeLightPopover"_s);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    // The fallback covers both a context without a registry and a registry that returns no
    // inspector.
    QWidget *inspector = m_context.registry ? m_context.registry->makeLightInspector(m_light.id, m_context) : nullptr;
    if (!inspector) {
        inspector = makeFallbackLightInspector(m_light.id, m_context);
    }
    layout->addWidget(inspector);
    // The 320 in the position below is half of this height and must change with it. For a button
    // 24 high the popup's top lies at -320 + 12 = -308, so its middle falls at 12, the middle of
    // the button.
    popover->setFixedSize(380, 640);
    // Beside the button, on its trailing side.
    connect(popover, &QObject::destroyed, this, [this] { updateInspectorOpacity(); });
    // Set before the opacity is worked out again, which keeps the button at full strength while
    // the popup is open, even when the pointer leaves the row.
    m_popover = popover;
    showPopupOnScreen(*popover,
        m_inspectorButton->mapToGlobal(QPoint(m_inspectorButton->width(), -320 + m_inspectorButton->height() / 2)),
        *m_inspectorButton);
    updateInspectorOpacity();
}

// Hovering or an open popup gives full opacity. The resting value is derived from the palette, so
// it has to be worked out again after a palette change.
void HomeLightRow::updateInspectorOpacity()
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_inspectorButton->graphicsEffect());
    if (!effect) {
        return; // a palette change while the row is being built
    }
    // Dimmed at rest, but never so far that the symbol is lost on a pale card.
    effect->setOpacity(m_hovering || m_popover ? 1.0 : restingOpacity(defaultSymbolTint(), 0.45, palette()));
}

// Draws the hover wash alone; the child widgets paint themselves on top of it.
void HomeLightRow::paintEvent(QPaintEvent *)
{
    if (!m_hovering) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor quaternary = Theme::color(Theme::quaternaryLabel, palette());
    painter.setBrush(withAlpha(quaternary, 0.6));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

void HomeLightRow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange) {
        updateInspectorOpacity();
    }
    QWidget::changeEvent(event);
}

void HomeLightRow::enterEvent(QEnterEvent *event)
{
    // The flag is set before update() is asked for, since paintEvent() decides by it whether to
    // draw the wash.
    m_hovering = true;
    updateInspectorOpacity();
    update();
    QWidget::enterEvent(event);
}

void HomeLightRow::leaveEvent(QEvent *event)
{
    m_hovering = false;
    updateInspectorOpacity();
    update();
    QWidget::leaveEvent(event);
}

void HomeLightRow::contextMenuEvent(QContextMenuEvent *event)
{
    auto *menu = new QMenu(this);
    // popup() returns at once, so the menu must outlive this method; it deletes itself when
    // closed. Each request builds a new one from the light as last set.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*menu, homeLightMenu(m_context.connection, m_context.model, m_light, true));
    menu->popup(event->globalPos());
}


}
