/*
 * Shows one trigger rule as a row of controls and turns each control's change into a new version
 * of that rule. The row keeps its own copy in m_rule: a control handler passes a small change to
 * edit, which stores the result, redraws through refresh and then emits the edited signal. New
 * values from outside come in through present, which redraws without emitting. The application
 * menu is refilled whenever it opens, and both its running applications and a chosen desktop file
 * end in the same two fields of the rule.
 */
#include "features/settings/MacTriggerRow.h"

#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "features/settings/MacActionEditor.h"
#include "features/settings/MacTriggerApps.h"
#include "pellanor/core/Text.h"
#include "shared/Buttons.h"
#include "shared/DisplayText.h"
#include "shared/Theme.h"
#include "shared/TimeMenu.h"
#include "symbols/Symbols.h"
#include "shared/DateFormat.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// Pixels by which the second and third lines are set in from the first.
constexpr int lineIndent = 26;

QLabel *secondaryText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    setTextRole(label, Theme::secondaryLabel);
    return label;
}

// The applications folders, the user's own first, as far as they exist.
QStringList applicationFolders()
{
    QStringList folders;
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        // Folders that do not exist are left out, since chooseApp offers the result as sidebar
        // places and as the start folder.
        if (QDir(folder).exists()) {
            folders.append(folder);
        }
    }
    return folders;
}

}

// The picker stores these as item data and refresh looks up a rule's delay by exact comparison,
// which works because whole numbers are exact in a double.
const std::vector<double> &triggerDelays()
{
    static const std::vector<double> delays { 0, 10, 30, 60, 120, 300, 600 };
    return delays;
}

// From a minute up the value is cut to whole minutes: 30 gives "30 s", 60 gives "1 min" and 300
// gives "5 min". Delays from 60 up therefore have to be multiples of 60 to be named exactly.
QString delayLabel(double seconds)
{
    if (seconds == 0) {
        return u"immediately"_s;
    }
    if (seconds < 60) {
        return u"%1 s"_s.arg(qint64(seconds));
    }
    return u"%1 min"_s.arg(qint64(seconds / 60));
}

// A false result only disables the picker. The rule keeps its delaySeconds, so the earlier delay
// is back when the user picks another event.
bool delayApplies(MacTriggerEvent event)
{
    return event != MacTriggerEvent::willSleep && event != MacTriggerEvent::willPowerOff;
}

// Builds all controls first, connects them next and fills them from the rule last, by refresh.
// `apps` is kept as a reference and asked again at every opening of the menu, so it has to outlive
// the use of the row.
MacTriggerRow::MacTriggerRow(
    const MacTriggerRule &rule, AppModel &model, const RunningApplications &apps, QWidget *parent)
    : QWidget(parent)
    , m_rule(rule)
    , m_apps(apps)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 6, 4, 6);
    column->setSpacing(6);

    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    m_enabled = new QCheckBox(this);
    m_enabled->setObjectName(u"enabled"_s);
    m_enabled->setAccessibleName(u"Enabled"_s);
    first->addWidget(m_enabled);
    first->addWidget(secondaryText(u"When"_s, this));
    m_event = new QComboBox(this);
    m_event->setObjectName(u"eventPicker"_s);
    m_event->setAccessibleName(u"Event"_s);
    m_event->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (MacTriggerEvent event : allMacTriggerEvents()) {
        // The item data is the event as an int. The handler below casts it back and refresh
        // searches for it, so the order of the items does not matter.
        m_event->addItem(symbolIcon(QString::fromUtf8(symbol(event))), QString::fromUtf8(title(event)), int(event));
    }
    first->addWidget(m_event);
    m_app = new QPushButton(this);
    m_app->setObjectName(u"appMenu"_s);
    m_app->setMenu(new QMenu(m_app));
    // Filling the menu just before it shows keeps the list of running applications current;
    // nothing is listed while the row is being built.
    connect(m_app->menu(), &QMenu::aboutToShow, this, &MacTriggerRow::fillAppMenu);
    first->addWidget(m_app);
    first->addStretch(1);
    m_test = new QPushButton(u"Test"_s, this);
    m_test->setObjectName(u"test"_s);
    setControlSize(m_test, ControlSize::small);
    first->addWidget(m_test);
    m_remove = new QToolButton(this);
    m_remove->setObjectName(u"remove"_s);
    m_remove->setIcon(symbolIcon(u"minus.circle"));
    m_remove->setAutoRaise(true);
    setSymbolHelp(m_remove, u"Remove"_s);
    first->addWidget(m_remove);
    column->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(8);
    second->addSpacing(lineIndent);
    second->addWidget(secondaryText(u"Do"_s, this));
    m_editor = new MacActionEditor(model, this);
    second->addWidget(m_editor);
    second->addStretch(1);
    column->addLayout(second);

    auto *third = new QHBoxLayout;
    third->setSpacing(12);
    third->addSpacing(lineIndent);
    const QFont callout = textFont(TextStyle::callout);
    auto *after = new QHBoxLayout;
    after->setSpacing(6);
    auto *afterLabel = new QLabel(u"After"_s, this);
    afterLabel->setFont(callout);
    after->addWidget(afterLabel);
    m_delay = new QComboBox(this);
    m_delay->setObjectName(u"delayPicker"_s);
    m_delay->setFont(callout);
    m_delay->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The picker has no accessible name of its own; as its buddy, the label gives it one.
    afterLabel->setBuddy(m_delay);
    for (double delay : triggerDelays()) {
        m_delay->addItem(delayLabel(delay), delay);
    }
    after->addWidget(m_delay);
    third->addLayout(after);
    m_window = new QCheckBox(u"Only between"_s, this);
    m_window->setObjectName(u"window"_s);
    m_window->setFont(callout);
    third->addWidget(m_window);
    m_from = new TimeMenu(30, this);
    m_from->setObjectName(u"from"_s);
    m_from->setFont(callout);
    third->addWidget(m_from);
    m_and = secondaryText(u"and"_s, this);
    m_and->setFont(callout);
    third->addWidget(m_and);
    m_to = new TimeMenu(30, this);
    m_to->setObjectName(u"to"_s);
    m_to->setFont(callout);
    third->addWidget(m_to);
    third->addStretch(1);
    m_lastRun = new QWidget(this);
    m_lastRun->setObjectName(u"lastRun"_s);
    auto *last = new QHBoxLayout(m_lastRun);
    last->setContentsMargins(0, 0, 0, 0);
    last->setSpacing(3);
    m_lastIcon = new QLabel(m_lastRun);
    last->addWidget(m_lastIcon);
    m_lastText = new QLabel(m_lastRun);
    m_lastText->setObjectName(u"lastRunText"_s);
    m_lastText->setFont(textFont(TextStyle::caption));
    last->addWidget(m_lastText);
    // Hidden explicitly, so that showing the row does not reveal it before setLastFiring has a run
    // to report.
    m_lastRun->hide();
    third->addWidget(m_lastRun);
    column->addLayout(third);

    // The row owns this effect, and refresh casts graphicsEffect() to this type without a check.
    // Setting another effect on the row would delete this one and break that cast.
    setGraphicsEffect(new QGraphicsOpacityEffect(this));

    // The check boxes use clicked and the pickers activated, which only the user's actions emit.
    // The setters in refresh do not emit them, so redrawing never writes a rule.
    connect(m_enabled, &QCheckBox::clicked, this,
        [this](bool on) { edit([on](MacTriggerRule &rule) { rule.enabled = on; }); });
    connect(m_event, &QComboBox::activated, this, [this](int index) {
        const auto event = MacTriggerEvent(m_event->itemData(index).toInt());
        edit([event](MacTriggerRule &rule) { rule.event = event; });
    });
    connect(m_editor, &MacActionEditor::actionEdited, this, [this] {
        const MacAction action = m_editor->action();
        edit([&action](MacTriggerRule &rule) { rule.action = action; });
    });
    connect(m_delay, &QComboBox::activated, this, [this](int index) {
        const double delay = m_delay->itemData(index).toDouble();
        edit([delay](MacTriggerRule &rule) { rule.delaySeconds = delay; });
    });
    // Both ends are set or cleared together. Switching the window off drops the chosen times, and
    // switching it on again starts from the defaults, minutes 1080 and 420.
    connect(m_window, &QCheckBox::clicked, this, [this](bool on) {
        edit([on](MacTriggerRule &rule) {
            rule.activeFromMinute = on ? std::optional<std::int64_t>(defaultWindowFrom) : std::nullopt;
            rule.activeToMinute = on ? std::optional<std::int64_t>(defaultWindowTo) : std::nullopt;
        });
    });
    connect(m_from, &TimeMenu::minutesEdited, this,
        [this](int minutes) { edit([minutes](MacTriggerRule &rule) { rule.activeFromMinute = minutes; }); });
    connect(m_to, &TimeMenu::minutesEdited, this,
        [this](int minutes) { edit([minutes](MacTriggerRule &rule) { rule.activeToMinute = minutes; }); });
    connect(m_test, &QPushButton::clicked, this, [this] { emit testClicked(m_rule); });
    // The id is captured once, so present must be given rules with the id the row was built with.
    // MacTriggersTab::rebuild compares the ids before it calls present.
    connect(m_remove, &QToolButton::clicked, this, [this, id = rule.id] { emit removeClicked(id); });
    refresh();
}

QMenu *MacTriggerRow::appMenu() const
{
    return m_app->menu();
}

// After an edit the stored rule comes back here equal to m_rule, and the early return ends the
// round trip.
void MacTriggerRow::present(const MacTriggerRule &rule)
{
    if (rule == m_rule) {
        return;
    }
    m_rule = rule;
    refresh();
}

// Applies the change to a copy, so picking the value already set emits nothing. m_rule and the
// controls are updated before the signal goes out, because a listener may call present while it is
// still being handled. `change` runs before this returns, which is why callers may capture locals
// by reference.
void MacTriggerRow::edit(const std::function<void(MacTriggerRule &)> &change)
{
    MacTriggerRule changed = m_rule;
    change(changed);
    if (changed == m_rule) {
        return;
    }
    m_rule = std::move(changed);
    refresh();
    emit edited(m_rule);
}

void MacTriggerRow::refresh()
{
    m_enabled->setChecked(m_rule.enabled);
    static_cast<QGraphicsOpacityEffect *>(graphicsEffect())->setOpacity(m_rule.enabled ? 1.0 : 0.55);
    m_event->setCurrentIndex(m_event->findData(int(m_rule.event)));
    m_app->setVisible(needsApp(m_rule.event));
    // The name is preferred, then the id, then the prompt. A rule whose event needs no application
    // keeps these fields while the button is hidden.
    if (m_rule.appName) {
        m_app->setText(menuText(pellanor::toQString(*m_rule.appName)));
    } else if (m_rule.appBundleID) {
        m_app->setText(menuText(pellanor::toQString(*m_rule.appBundleID)));
    } else {
        m_app->setText(u"Choose app\u2026"_s);
    }
    m_editor->setAction(m_rule.action);
    // A delay that is not offered, such as 45, leaves the picker without a selection; the rule
    // keeps its value until the user picks another.
    int delayIndex = -1;
    for (int i = 0; i < m_delay->count(); ++i) {
        if (m_delay->itemData(i).toDouble() == m_rule.delaySeconds) {
            delayIndex = i;
        }
    }
    m_delay->setCurrentIndex(delayIndex);
    m_delay->setEnabled(delayApplies(m_rule.event));
    const bool windowed = m_rule.activeFromMinute.has_value();
    m_window->setChecked(windowed);
    // A hand-edited minute outside the day shows as the nearest end of it.
    const auto minuteOf = [](const std::optional<std::int64_t> &minute) {
        // Clamping is done in 64 bits, before the cast, so a huge value cannot wrap into the day.
        // 1500 shows as 1439, which is 23:59, and a missing minute as 0. Only the display is
        // clamped, not the rule.
        return int(std::clamp<std::int64_t>(minute.value_or(0), 0, 1439));
    };
    m_from->setMinutes(minuteOf(m_rule.activeFromMinute));
    m_to->setMinutes(minuteOf(m_rule.activeToMinute));
    m_from->setVisible(windowed);
    m_and->setVisible(windowed);
    m_to->setVisible(windowed);
}

// Without a firing the whole group is hidden. Otherwise icon and text share one colour, taken from
// the palette at the time of the call, and the firing's message becomes the tooltip.
void MacTriggerRow::setLastFiring(const std::optional<MacTriggerCenter::Firing> &firing)
{
    m_lastRun->setVisible(firing.has_value());
    if (!firing) {
        return;
    }
    const Theme::Role role = firing->ok ? Theme::green : Theme::orange;
    m_lastIcon->setPixmap(symbolPixmap(firing->ok ? u"checkmark.circle.fill" : u"exclamationmark.triangle.fill",
        QSize(11, 11), Theme::color(role, palette()), devicePixelRatioF()));
    // Only the time of day is shown, converted to the local zone and written in the user's locale.
    m_lastText->setText(QLocale().toString(firing->date.toLocalTime().time(), DateFormat::shortPattern(DateFormat::ShortPattern::time)));
    setTextRole(m_lastText, role);
    m_lastRun->setToolTip(firing->message);
}

void MacTriggerRow::fillAppMenu()
{
    QMenu *menu = m_app->menu();
    menu->clear();
    menu->addSection(u"Running"_s);
    // The program's own desktop file name is passed along so that it is left out of its own menu.
    // Reading desktopID below relies on every returned entry having an id.
    for (const RunningApp &app : runningAppEntries(m_apps.list(), QApplication::desktopFileName())) {
        const std::string id = app.desktopID->toStdString();
        const std::optional<std::string> name = app.name ? std::optional(app.name->toStdString()) : std::nullopt;
        // The action outlives this loop, so it holds copies of id and name. An application without
        // a name clears appName, and the button then shows the id.
        menu->addAction(menuText(runningAppTitle(app)), this, [this, id, name] {
            edit([&id, &name](MacTriggerRule &rule) {
                rule.appBundleID = id;
                rule.appName = name;
            });
        });
    }
    menu->addSeparator();
    menu->addAction(u"Choose Application\u2026"_s, this, &MacTriggerRow::chooseApp);
}

// open() returns at once; the result arrives later through fileSelected, and the dialog deletes
// itself when closed. Cancelling leaves the rule as it was.
void MacTriggerRow::chooseApp()
{
    const QStringList folders = applicationFolders();
    // The user's own folder comes first in the list, so the dialog starts in the last one,
    // furthest from it. The others stay reachable in the sidebar.
    auto *dialog = new QFileDialog(window(), u"Choose Application"_s, folders.isEmpty() ? QDir::homePath() : folders.last());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(u"Applications (*.desktop)"_s);
    QList<QUrl> places;
    for (const QString &folder : folders) {
        places.append(QUrl::fromLocalFile(folder));
    }
    dialog->setSidebarUrls(places);
    connect(dialog, &QFileDialog::fileSelected, this, &MacTriggerRow::applyChosenFile);
    dialog->open();
}

// A file that yields no application leaves the rule unchanged. Id and name are replaced in one
// edit, so the old name never stands beside the new id and one signal covers both.
void MacTriggerRow::applyChosenFile(const QString &path)
{
    const std::optional<ChosenApp> chosen = chosenApplication(path);
    if (!chosen) {
        return;
    }
    const std::string id = chosen->desktopID.toStdString();
    const std::string name = chosen->name.toStdString();
    edit([&id, &name](MacTriggerRule &rule) {
        rule.appBundleID = id;
        rule.appName = name;
    });
}

}
