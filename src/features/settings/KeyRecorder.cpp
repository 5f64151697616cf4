/*
 * Runs the button that shows a key combination and records a new one. start() suspends and drops
 * the hot keys, then filters the application's events, so that eventFilter() hands key presses to
 * handleKey(). That method stores, clears or abandons and then calls stop(), or waits for another
 * press. stop() takes the filter off and gives the hot keys back. What is shown depends on
 * m_combo, m_conflict and m_recording, and a change to them is followed by updateLook().
 */
#include "features/settings/KeyRecorder.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "features/integration/hotkeys/HotkeyCenter.h"
#include "features/integration/hotkeys/KeyComboEvent.h"
#include "shared/FocusRing.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

constexpr int minimumTextWidth = 110;
constexpr int paddingX = 8;
constexpr int paddingY = 3;

}

void CenterSuspension::setSuspended(bool suspended)
{
    m_center.setSuspended(suspended);
}

void CenterSuspension::unregisterAll()
{
    m_center.unregisterAll();
}

void CenterSuspension::reload()
{
    m_center.reload();
}

KeyComboRecorder::KeyComboRecorder(HotkeySuspension &hotkeys, QWidget *parent)
    : QAbstractButton(parent)
    , m_hotkeys(hotkeys)
    , m_beep([] { QApplication::beep(); })
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    new FocusRing(this, [this] { return FocusShape { QRectF(rect()), 6 }; });
    // A mouse click still arrives while recording, since the filter takes only key events, so a
    // second click ends it and leaves the combination as it was.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_recording) {
            stop();
        } else {
            start();
        }
    });
    updateLook();
}

KeyComboRecorder::~KeyComboRecorder()
{
    // Destroyed in mid-recording, the button would otherwise leave the hot keys suspended. The
    // HotkeySuspension must therefore outlive the recorder.
    stop();
}

void KeyComboRecorder::setCombo(const std::optional<KeyCombo> &combo)
{
    if (combo == m_combo) {
        return;
    }
    m_combo = combo;
    updateLook();
}

void KeyComboRecorder::setConflict(bool conflict)
{
    if (conflict == m_conflict) {
        return;
    }
    m_conflict = conflict;
    updateLook();
}

QString KeyComboRecorder::text() const
{
    if (m_recording) {
        return u"Type shortcut\u2026"_s;
    }
    if (!m_combo) {
        return u"Record Shortcut"_s;
    }
    return QString::fromStdString(m_combo->display());
}

void KeyComboRecorder::start()
{
    if (m_recording) {
        return;
    }
    m_recording = true;
    // Suspended before the keys are dropped, so a reload in between does not grab them again.
    m_hotkeys.setSuspended(true);
    m_hotkeys.unregisterAll();
    // Application-wide, so that a key meant for a text field, a menu shortcut or one of our own hot keys comes here.
    qApp->installEventFilter(this);
    m_filtering = true;
    updateLook();
}

void KeyComboRecorder::stop()
{
    // m_filtering guards the filter and m_recording the suspension, so stop() may be called twice
    // or without a start().
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    if (m_recording) {
        // The suspension has to be lifted first: a reload made under it grabs nothing.
        m_hotkeys.setSuspended(false);
        m_hotkeys.reload();
    }
    m_recording = false;
    updateLook();
}

bool KeyComboRecorder::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_recording) {
        return QAbstractButton::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept(); // no shortcut runs: the press comes as a key press
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        handleKey(*static_cast<QKeyEvent *>(event));
        return true;
    }
    return QAbstractButton::eventFilter(watched, event);
}

void KeyComboRecorder::handleKey(const QKeyEvent &event)
{
    // Ctrl+Shift+K comes as three presses: the first two end here, and the one for K carries both
    // modifiers.
    if (isModifierKey(event)) {
        return; // a modifier on its way to a combination
    }
    const std::uint32_t keysym = eventKeysym(event);
    // Compared by key symbol before a combination is built, so Delete, Backspace and Escape cannot
    // be recorded themselves.
    if (keysym == keysyms::deleteKey || keysym == keysyms::backSpace) {
        m_combo = std::nullopt;
        // Sent before stop(), as for a new combination below, so that listeners store the change
        // while the hot keys are suspended.
        emit comboEdited();
        stop();
        return;
    }
    if (keysym == keysyms::escape) {
        stop();
        return;
    }
    // A refused press leaves the recording on, and the next press is another try. With an empty
    // m_beep the refusal is silent.
    std::optional<KeyCombo> combo = keyComboFromEvent(event);
    if (!combo) {
        if (m_beep) {
            m_beep();
        }
        return;
    }
    // Written while the hot keys are still let go, so the reload that storing sets off grabs nothing; the one in
    // stop() grabs them all, the new combination among them.
    m_combo = std::move(combo);
    emit comboEdited();
    stop();
}

void KeyComboRecorder::updateLook()
{
    setToolTip(m_conflict ? u"This shortcut is already used by another app."_s
                          : u"Click, then press the key combination"_s);
    setAccessibleName(text());
    setAccessibleDescription(toolTip());
    // The text sets the width and the size policy is fixed, so the layout must ask for sizeHint()
    // again.
    updateGeometry();
    update();
}

QSize KeyComboRecorder::sizeHint() const
{
    QFont font = textFont(TextStyle::body, QFont::DemiBold);
    const QFontMetrics metrics(font);
    // Measured in the heavier weight that a combination is painted in. Text 60 wide gives max(110,
    // 62) + 16 = 126, and text 150 wide gives 152 + 16 = 168.
    const int textWidth = std::max(minimumTextWidth, metrics.horizontalAdvance(text()) + 2);
    return { textWidth + 2 * paddingX, metrics.height() + 2 * paddingY };
}

void KeyComboRecorder::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &palette = this->palette();
    // Half a pixel in on each side, because the pen is centred on the path: at width 126 the box
    // runs from 0.5 to 125.5 and its one-pixel line just fills 0 to 126.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    painter.fillPath(shape,
        m_recording ? withAlpha(Theme::color(Theme::accent, palette), 0.12)
                    : withAlpha(Theme::color(Theme::label, palette), 0.06));
    if (m_recording || m_conflict) {
        // Recording outranks a conflict, so the outline turns red only once recording has ended.
        painter.setPen(QPen(Theme::color(m_recording ? Theme::accent : Theme::red, palette), 1));
        painter.drawPath(shape);
    }
    Theme::Role role = Theme::label;
    QFont::Weight weight = QFont::Normal;
    if (m_recording) {
        role = Theme::accent;
    } else if (!m_combo) {
        role = Theme::secondaryLabel;
    } else {
        role = m_conflict ? Theme::red : Theme::label;
        weight = QFont::DemiBold;
    }
    painter.setFont(textFont(TextStyle::body, weight));
    painter.setPen(Theme::color(role, palette));
    painter.drawText(rect().adjusted(paddingX, paddingY, -paddingX, -paddingY), Qt::AlignCenter, text());
}

void KeyComboRecorder::keyPressEvent(QKeyEvent *event)
{
    // Reached only while idle. Space is the button's own, clicking on its release; Return clicks at once.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isPlainKey(*event)) {
        // A repeat is swallowed without a click, so a held Return does not keep toggling the
        // button.
        if (!event->isAutoRepeat()) {
            click();
        }
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void KeyComboRecorder::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous()) {
        stop(); // its row removed or its window closed; a minimised window records on
    }
    QAbstractButton::hideEvent(event);
}

}
