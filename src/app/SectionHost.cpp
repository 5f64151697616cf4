/*
 * Fills the detail area for one bridge by swapping widgets in a stack. SectionHost::refresh runs
 * when the bridge's full sync or the selected section changes, and picks either the syncing view
 * or a DeferredSection. A DeferredSection then moves from construction to mount to reveal, driven
 * by the context's clock and a queued call, so each step checks again whether the section is still
 * wanted. Replaced widgets are hidden at once and deleted from the event loop, which is why late
 * callbacks on them must be harmless.
 */
#include "app/SectionHost.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/AppContext.h"
#include "app/BridgeSyncingView.h"
#include "pellanor/core/Clock.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/BusyIndicator.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;

namespace vantrelisk
{

namespace
{

// The symbol's tint and the title's colour, from the owner's palette as it is now.
void colourSymbolAndTitle(QWidget *owner, AppSection section)
{
    // Found by object name, so symbolAndTitle must name both labels before calling this. The
    // search stops at direct children, so a label with the same name deeper down is not touched.
    if (auto *symbol = owner->findChild<QLabel *>(u"symbol"_s, Qt::FindDirectChildrenOnly)) {
        // The tint and the pixel ratio are baked into the pixmap, so a palette change needs a new
        // one.
        symbol->setPixmap(symbolPixmap(sectionSymbol(section), QSize(34, 34),
            Theme::color(Theme::tertiaryLabel, owner->palette()), owner->devicePixelRatioF()));
    }
    if (auto *title = owner->findChild<QLabel *>(u"title"_s, Qt::FindDirectChildrenOnly)) {
        setTextRole(title, Theme::secondaryLabel);
    }
}

// The symbol over the title, centred in all the room offered.
QVBoxLayout *symbolAndTitle(QWidget *owner, AppSection section)
{
    // The column is returned without its closing stretch, so that a caller can first add more rows
    // under the title. The caller has to add that stretch, or the group sits at the bottom instead
    // of the middle.
    auto *column = new QVBoxLayout(owner);
    column->setSpacing(14);
    column->addStretch();
    auto *symbol = new QLabel(owner);
    symbol->setObjectName(u"symbol"_s);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    auto *title = new QLabel(sectionTitle(section), owner);
    title->setObjectName(u"title"_s);
    title->setTextFormat(Qt::PlainText);
    title->setFont(textFont(TextStyle::title3, QFont::Medium));
    column->addWidget(title, 0, Qt::AlignHCenter);
    colourSymbolAndTitle(owner, section);
    return column;
}

}

SectionPlaceholder::SectionPlaceholder(AppSection section, AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_section(section)
    , m_spinner(new BusyIndicator(16, this))
{
    setObjectName(u"sectionPlaceholder"_s);
    QVBoxLayout *column = symbolAndTitle(this, section);
    m_spinner->setRevealed(false);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    column->addStretch();
    // The reveal normally discards the placeholder soon after the 24 ms mount delay, long before
    // these 150 ms, so a quick section change shows no spinner.
    context.clock.callAt(context.clock.now() + spinnerDelay, this, [this] { m_spinner->setRevealed(true); });
}

bool SectionPlaceholder::showsSpinner() const
{
    return m_spinner->isRevealed();
}

void SectionPlaceholder::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        colourSymbolAndTitle(this, m_section);
    }
}

UnbuiltSection::UnbuiltSection(AppSection section, QWidget *parent)
    : QWidget(parent)
    , m_section(section)
{
    setObjectName(u"unbuiltSection"_s);
    symbolAndTitle(this, section)->addStretch();
}

void UnbuiltSection::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        colourSymbolAndTitle(this, m_section); // the desktop went from light to dark or back
    }
}

// The screen comes back without a parent set here, so the caller must take ownership, as mount()
// does.
QWidget *makeSectionDestination(AppSection section, AppContext &context, BridgeConnection &bridge)
{
    if (QWidget *screen = context.registry.makeScreen(section, context.screenContext(bridge))) {
        return screen;
    }
    return new UnbuiltSection(section);
}

DeferredSection::DeferredSection(AppSection section, AppContext &context, BridgeConnection &bridge, QWidget *parent)
    : QWidget(parent)
    , m_section(section)
    , m_context(context)
    , m_bridge(&bridge)
    , m_stack(new QStackedLayout(this))
    , m_placeholder(new SectionPlaceholder(section, context, this))
{
    setObjectName(u"deferredSection"_s);
    m_stack->addWidget(m_placeholder);
    context.clock.callAt(context.clock.now() + mountDelay, this, [this] { mount(); });
}

// Does nothing if the screen already exists, the section was retired, or the bridge was destroyed
// during the delay; the last check also protects the dereference below.
void DeferredSection::mount()
{
    if (m_screen || m_retired || !m_bridge) {
        return;
    }
    m_screen = makeSectionDestination(m_section, m_context, *m_bridge);
    m_screen->setParent(this);
    // Laid out and drawn at the next turn: a large home's screen takes its time to build, and the window answers
    // between the two steps.
    QMetaObject::invokeMethod(this, &DeferredSection::reveal, Qt::QueuedConnection);
}

// A retire() can arrive between mount and this queued call, so the flag is tested again. The
// screen then stays out of the stack and is deleted with this widget as its child.
void DeferredSection::reveal()
{
    if (!m_screen || m_shown || m_retired) {
        return;
    }
    m_shown = true;
    auto *fade = new QGraphicsOpacityEffect(m_screen);
    fade->setOpacity(0);
    m_screen->setGraphicsEffect(fade);
    m_stack->addWidget(m_screen);
    m_stack->setCurrentWidget(m_screen);
    m_placeholder->hide();
    m_placeholder->deleteLater();
    // The placeholder lives on until the event loop deletes it, so the pointer is cleared now to
    // keep it from dangling.
    m_placeholder = nullptr;
    auto *fadeIn = new QPropertyAnimation(fade, "opacity", m_screen);
    fadeIn->setDuration(140);
    fadeIn->setEasingCurve(QEasingCurve::OutCubic);
    // With no start value set, the animation begins at the effect's current opacity, so it runs
    // from 0 to 1.
    fadeIn->setEndValue(1.0);
    // The effect goes once the screen is opaque: it would otherwise redraw the whole screen through an image.
    connect(
        fadeIn, &QPropertyAnimation::finished, m_screen, [screen = m_screen] { screen->setGraphicsEffect(nullptr); });
    fadeIn->start(QAbstractAnimation::DeleteWhenStopped);
}

SectionHost::SectionHost(AppContext &context, BridgeConnection &bridge, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_bridge(&bridge)
    , m_stack(new QStackedLayout(this))
{
    setObjectName(u"sectionHost"_s);
    connect(&bridge, &BridgeConnection::lastFullSyncChanged, this, &SectionHost::refresh);
    connect(&context.model, &AppModel::selectedSectionChanged, this, &SectionHost::refresh);
    refresh();
}

// Returns early when the content already fits. While unsynced, a section change keeps the same
// syncing view; once synced, a further full sync with the same section keeps the DeferredSection,
// and with it the state of its screen. If the bridge is gone, the last content simply stays.
void SectionHost::refresh()
{
    if (!m_bridge) {
        return;
    }
    const bool synced = m_bridge->lastFullSync().has_value();
    const AppSection section = m_context.model.shownSection();
    if (!synced && qobject_cast<BridgeSyncingView *>(m_content)) {
        return;
    }
    if (synced) {
        if (auto *deferred = qobject_cast<DeferredSection *>(m_content); deferred && deferred->section() == section) {
            return;
        }
    }
    QWidget *next = synced ? static_cast<QWidget *>(new DeferredSection(section, m_context, *m_bridge, this))
                           : new BridgeSyncingView(m_context.model, *m_bridge, this);
    // The new view becomes current before the old one leaves the stack, so removing the old one
    // cannot make the layout pick another page.
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    if (m_content) {
        // Later, since a button of the old view may be what caused the switch.
        if (auto *deferred = qobject_cast<DeferredSection *>(m_content)) {
            // deleteLater leaves the old section alive for a while, and its mount or reveal could
            // still come due; the flag turns both into no-ops.
            deferred->retire();
        }
        m_stack->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = next;
}

}
