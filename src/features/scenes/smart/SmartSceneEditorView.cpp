/*
 * Builds the page that edits one SmartSceneDraft, held in m_draft, and saves it as a new or an
 * existing smart scene depending on m_id. The form fields write straight into the draft, while the
 * controls on the day cards go through edit(), which changes the draft and then calls
 * rebuildDays(). refresh() derives the preview, the list of issues and the state of the buttons
 * from the draft, and the cards themselves are replaced a little later from the event loop.
 * Handlers on the cards find their day set and slot by id, because the cards and the vectors
 * behind them change with the edits. save() turns the draft into a request body and hands it to a
 * job, which followInSave() keeps informed while it runs.
 */
#include "features/scenes/smart/SmartSceneEditorView.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPainter>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include "features/scenes/SceneArtwork.h"
#include "features/scenes/SceneEditorControls.h"
#include "features/scenes/SceneGroups.h"
#include "features/scenes/SceneJobs.h"
#include "features/scenes/ScenePageParts.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/SmartSceneWeek.h"
#include "features/scenes/smart/SmartScenesView.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/model/SmartScene.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/SceneCommands.h"
#include "shared/BusyIndicator.h"
#include "shared/Buttons.h"
#include "shared/KeptPlace.h"
#include "shared/StandardKeys.h"
#include "shared/Theme.h"
#include "shared/TimeMenu.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

SmartSceneTransitionBox::SmartSceneTransitionBox(QWidget *parent)
    : QSpinBox(parent)
{
    setObjectName(u"smartSceneTransition"_s);
    // Seconds, with the same limits that steppedTransition() clamps to.
    setRange(0, 3600);
    // One label, as a stepper reads: "Transition: 1 min".
    setPrefix(u"Transition: "_s);
}

// Replaces the fixed single step of a spin box. Page Up arrives here as ten steps: from 50 that is
// two of 5 s and eight of 30 s, ending at 300, shown as "5 min".
void SmartSceneTransitionBox::stepBy(int steps)
{
    setValue(SmartSceneEditing::steppedTransition(value(), steps));
}

// The spin box puts the prefix in front itself, so the bare label is returned.
QString SmartSceneTransitionBox::textFromValue(int value) const
{
    return SmartSceneEditing::transitionLabel(value);
}

// The box calls this when it interprets its text. Returning the present value means a label such
// as "1 min 30 s" need not be parsed and cannot alter the number.
int SmartSceneTransitionBox::valueFromText(const QString &) const
{
    return value(); // the text is shown, not typed
}

// The standard check expects digits and would refuse the labels with their units. Accepting any
// text works because valueFromText() ignores it.
QValidator::State SmartSceneTransitionBox::validate(QString &, int &) const
{
    return QValidator::Acceptable;
}

namespace
{

// A weekday of a day schedule: filled with the accent colour while the day is in it.
class WeekdayChip final : public QAbstractButton
{
public:
    // Both flags are fixed when the chip is built. A click does not update the chip; it changes
    // the draft, and the rebuild that follows puts a new chip in its place.
    WeekdayChip(const QString &text, bool on, bool usedElsewhere)
        : m_on(on)
        , m_elsewhere(usedElsewhere)
    {
        setObjectName(u"weekdayChip"_s);
        setText(text);
        setCheckable(true);
        // The checked state is kept for the button's own behaviour and for accessibility; the
        // painting goes by m_on.
        setChecked(on);
        setFixedSize(44, 28);
        setFont(textFont(TextStyle::callout, QFont::Medium));
        // A weekday held by another day set cannot be clicked, so this page does not add one day
        // to two schedules.
        setEnabled(!usedElsewhere);
        setCursor(Qt::PointingHandCursor);
        sceneKeyboardButton(*this, 7);
    }

protected:
    // Draws the whole chip, as QAbstractButton has no look of its own. The disabled look comes
    // from here too: half-transparent text for a day used elsewhere.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette &pal = palette();
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_on ? Theme::color(Theme::accent, pal) : withAlpha(Theme::color(Theme::label, pal), 0.06));
        painter.drawRoundedRect(QRectF(rect()), 7, 7);
        QColor ink = Theme::color(Theme::label, pal);
        if (m_on) {
            ink = Theme::color(Theme::labelOnPicture, pal);
        } else if (m_elsewhere) {
            ink = withAlpha(Theme::color(Theme::secondaryLabel, pal), 0.5);
        }
        painter.setPen(ink);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_on;
    bool m_elsewhere;
};

// The colour is drawn into the pixmap at this moment. The label has no parent yet and gets one
// when the caller adds it to a layout.
QLabel *editorSymbol(QStringView name, Theme::Role role, int size = 14)
{
    auto *label = new QLabel;
    label->setPixmap(symbolIcon(name, Theme::color(role, label->palette())).pixmap(size, size));
    return label;
}

}

// An empty id means a new smart scene; it decides the titles, whether the room can be chosen and
// which body save() sends. The widgets must all exist before load() runs at the end, because
// load() fills them and calls refresh().
SmartSceneEditorView::SmartSceneEditorView(std::optional<std::string> smartSceneID, ScenesModel &model,
    pellanor::BridgeConnection &bridge, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_bridge(bridge)
    , m_id(std::move(smartSceneID))
{
    setObjectName(u"smartSceneEditor"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    QHBoxLayout *bar = sceneTopBar(*this, m_model, m_id ? u"Edit Smart Scene"_s : u"New Smart Scene"_s).layout;
    m_save = new QPushButton(m_id ? u"Save"_s : u"Create"_s);
    m_save->setObjectName(u"smartSceneSave"_s);
    setStandardShortcut(m_save, QKeySequence::Save);
    prominentToolbarButton(m_save, Theme::accent);
    // While it saves the button shows a small spinner in place of its label, at the width it had.
    m_save->setMinimumWidth(m_save->sizeHint().width());
    // A child of the button but in no layout, so refresh() has to place it.
    m_saving = new BusyIndicator(14, m_save);
    m_saving->setObjectName(u"smartSceneSaving"_s);
    m_saving->hide();
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    bar->addWidget(m_save);
    outer->addLayout(bar);

    const SceneScrollColumn body = sceneScrollColumn(860 - 48, 20);
    QVBoxLayout *column = body.column;

    // A grouped form of a fixed height, as the page is laid out around it.
    auto *formCard = new SceneCardBackground;
    formCard->setObjectName(u"smartSceneForm"_s);
    formCard->setFixedHeight(210);
    auto *form = new QFormLayout(formCard);
    form->setContentsMargins(14, 20, 14, 20);
    form->setVerticalSpacing(20);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_name = new QLineEdit;
    m_name->setObjectName(u"smartSceneName"_s);
    // textEdited reports typing but not setText(), so filling the field in load() does not come
    // back as an edit.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_draft.name = text;
        followInSave();
        refresh();
    });
    m_picker = new SceneGroupPicker(bridge, u"Room or zone"_s);
    // The room is fixed once the smart scene exists: the update body carries no group.
    m_picker->setEnabled(!m_id);
    connect(m_picker, &SceneGroupPicker::chosen, this, [this](const std::optional<std::string> &id) { setGroupID(id); });
    m_transition = new SmartSceneTransitionBox;
    // This signal is also sent for setValue() from code, which is why load() blocks it.
    connect(m_transition, &QSpinBox::valueChanged, this, [this](int value) {
        m_draft.transitionSeconds = value;
        refresh();
    });
    m_activate = new QCheckBox(m_id ? u"Activate after saving"_s : u"Activate after creating"_s);
    // No refresh is needed, because the activation affects neither the preview nor the issues. A
    // save under way is told, though.
    connect(m_activate, &QCheckBox::toggled, this, [this](bool on) {
        m_draft.activate = on;
        followInSave();
    });
    form->addRow(u"Name"_s, m_name);
    form->addRow(u"Room or zone"_s, m_picker);
    form->addRow(QString(), m_transition);
    form->addRow(QString(), m_activate);
    column->addWidget(formCard);

    auto *previewCard = new SceneCardBackground;
    auto *previewLayout = new QVBoxLayout(previewCard);
    previewLayout->setContentsMargins(14, 14, 14, 14);
    m_preview = new SmartSceneTimeline(bridge, false);
    previewLayout->addWidget(m_preview);
    column->addWidget(new SceneEditorSection(u"Preview"_s, previewCard));

    m_dayCards = new QVBoxLayout;
    m_dayCards->setSpacing(20);
    column->addLayout(m_dayCards);

    auto *addRow = new QHBoxLayout;
    m_addDay = new QPushButton(symbolIcon(u"calendar.badge.plus"), u"Add Day Schedule"_s);
    m_addDay->setObjectName(u"addDaySchedule"_s);
    // The scenes are read at the click, so the new day set starts with the first scene the group
    // has then.
    connect(m_addDay, &QPushButton::clicked, this, [this] {
        edit([this](SmartSceneDraft &draft) { SmartSceneEditing::addDaySet(draft.days, groupScenes()); });
    });
    addRow->addWidget(m_addDay);
    addRow->addStretch(1);
    column->addLayout(addRow);

    m_issues = new QWidget;
    m_issues->setObjectName(u"smartSceneIssues"_s);
    auto *issues = new QVBoxLayout(m_issues);
    issues->setContentsMargins(0, 0, 0, 0);
    issues->setSpacing(4);
    column->addWidget(m_issues);
    column->addStretch(1);
    outer->addWidget(body.scroll, 1);

    // The cards show scene names, artwork and today's sunset from the bridge, so they are rebuilt
    // when that data changes. The draft is not loaded again, so unsaved edits stay.
    for (const pellanor::ResourceType &type :
        std::initializer_list<pellanor::ResourceType> { pellanor::ResourceType::scene, pellanor::ResourceType::geolocation }) {
        connect(&bridge.bucket(type), &pellanor::ResourceBucket::rawChanged, this, [this] { rebuildDays(); });
    }
    load();
}

SmartSceneEditorView::~SmartSceneEditorView()
{
    // The job is released and not deleted here, whether it is still running or has ended.
    if (m_job) {
        m_job->release();
    }
}

void SmartSceneEditorView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // load() returns at once when the draft is already filled, so showing the page again keeps the
    // edits.
    load();
}

// Returns copies in the bridge's order. That order matters: it decides the fallback scenes of
// seedDefaults(), the turn in addTimeslot() and the order of the scene menus. Without a group the
// list is empty.
std::vector<pellanor::HueScene> SmartSceneEditorView::groupScenes() const
{
    std::vector<pellanor::HueScene> scenes;
    if (!m_draft.groupID) {
        return scenes;
    }
    for (const pellanor::HueScene &scene : *m_bridge.scenes()) {
        if (scene.group.rid == *m_draft.groupID) {
            scenes.push_back(scene);
        }
    }
    return scenes;
}

QStringList SmartSceneEditorView::issues() const
{
    return SmartSceneEditing::issues(m_draft, groupScenes().size());
}

// Fills the draft once, then the widgets from it. The draft has to be complete first, since the
// widgets and the day cards are set from its fields.
void SmartSceneEditorView::load()
{
    if (m_loaded) {
        return;
    }
    std::shared_ptr<const pellanor::SmartScene> smart;
    if (m_id) {
        smart = m_bridge.bucket(pellanor::ResourceType::smartScene).decoded<pellanor::SmartScene>(*m_id);
    }
    if (smart) {
        m_draft = SmartSceneEditing::load(*smart);
    } else {
        // A new smart scene, or one that is gone: the gallery's room or zone, else the first room with scenes.
        m_draft.groupID = m_model.groupFilter();
        // Rooms are tried in the bridge's order: if the first has no scenes and the second has
        // two, the second is chosen. If none has scenes the group stays empty, and issues() asks
        // for one.
        if (!m_draft.groupID) {
            for (const pellanor::HueGroup &room : *m_bridge.rooms()) {
                const auto scenes = m_bridge.scenes();
                if (std::any_of(scenes->begin(), scenes->end(),
                        [&](const pellanor::HueScene &scene) { return scene.group.rid == room.id; })) {
                    m_draft.groupID = room.id;
                    break;
                }
            }
        }
        // Must follow the choice of the group, as groupScenes() reads it from the draft. With no
        // group the seeded slots have no scene.
        m_draft.days = SmartSceneEditing::seedDefaults(groupScenes());
    }
    m_loaded = true;
    m_name->setText(m_draft.name);
    m_picker->setSelection(m_draft.groupID);
    {
        // A stored transition can be longer than the box allows. Setting 7200 makes the box show
        // 3600, and without the blocker that number would be written into the draft; this way the
        // draft keeps 7200 until the user steps the box.
        const QSignalBlocker blocker(m_transition);
        m_transition->setValue(m_draft.transitionSeconds);
    }
    // If this toggles the box, its handler writes the same value back into the draft, which
    // changes nothing.
    m_activate->setChecked(m_draft.activate);
    rebuildDays();
}

// Switches the draft to another room or zone. The early return for an unchanged id also ends the
// matter if setSelection() reports the choice again, because the draft is set before it is called.
void SmartSceneEditorView::setGroupID(std::optional<std::string> id)
{
    if (id == m_draft.groupID) {
        return;
    }
    m_draft.groupID = std::move(id);
    m_picker->setSelection(m_draft.groupID);
    // A new draft starts over with the scenes of the new room, since its slots point to scenes of
    // the old one. Changes already made to the day schedules are replaced.
    if (!m_id && m_loaded) {
        m_draft.days = SmartSceneEditing::seedDefaults(groupScenes());
    }
    rebuildDays();
}

// The way in for changes to the day sets. The function runs before this returns, so callers may
// capture their locals by reference. It may also erase or add day sets, since no card is touched
// until later.
void SmartSceneEditorView::edit(const std::function<void(SmartSceneDraft &)> &change)
{
    change(m_draft);
    rebuildDays();
}

// Brings everything that depends on the draft up to date except the day cards. It can be called
// from a handler of those cards, as it leaves them alone.
void SmartSceneEditorView::refresh()
{
    const KeptPlace kept(*this);
    const int sunset = SmartSceneWeek::sunsetMinutes(m_bridge);
    // The preview takes the same path as a save: slots without a scene are missing and the rest
    // are sorted by start. If the week cannot be decoded, the preview gets an empty one.
    const pellanor::JSONValue week = SmartSceneEditing::weekJSON(m_draft.days, sunset);
    m_preview->set(week.decode<std::vector<pellanor::SmartScene::DayTimeslots>>().value_or(
                       std::vector<pellanor::SmartScene::DayTimeslots> {}),
        std::nullopt, std::nullopt);
    const QStringList found = issues();
    QLayout *list = m_issues->layout();
    // A layout item does not own its widget, so both are deleted. This can happen at once, unlike
    // with the day cards: the rows hold plain labels, so none of them can be the sender of the
    // signal being handled.
    while (QLayoutItem *item = list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &issue : found) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(editorSymbol(u"exclamationmark.triangle.fill", Theme::orange));
        auto *text = new QLabel(issue);
        text->setObjectName(u"smartSceneIssue"_s);
        text->setFont(textFont(TextStyle::callout));
        setTextRole(text, Theme::orange);
        line->addWidget(text, 1);
        list->addWidget(row);
    }
    m_issues->setVisible(!found.isEmpty());
    // Uses the same check as save(), so the button is available just when a save would get past
    // its first test.
    m_save->setEnabled(found.isEmpty() && !isBusy());
    const bool busy = isBusy();
    m_save->setText(busy ? QString() : m_id ? u"Save"_s : u"Create"_s);
    // The label is empty during a save, so the name for screen readers is set apart from it.
    m_save->setAccessibleName(busy ? u"Saving\u2026"_s : m_save->text());
    // Centred by hand on every refresh, as the button's size can change: a spinner 14 wide in a
    // button 80 wide goes to x = 33.
    m_saving->move((m_save->width() - m_saving->width()) / 2, (m_save->height() - m_saving->height()) / 2);
    m_saving->setVisible(busy);
    m_addDay->setEnabled(!SmartSceneEditing::allDaysUsed(m_draft.days));
}

// Updates the summary at once and the cards on a later turn of the event loop. Requests that
// arrive in between share one rebuild: three changes in a row give three refreshes but one new set
// of cards.
void SmartSceneEditorView::rebuildDays()
{
    refresh();
    if (m_rebuildQueued) {
        return;
    }
    // The control that asked may be one of the cards: they go after its signal has returned.
    m_rebuildQueued = true;
    // With the page as context, the call is dropped if the page is destroyed first. The cards are
    // built from the draft as it stands when the timer fires, so the last edit counts.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work starts, so a request made during the rebuild queues another one.
        m_rebuildQueued = false;
        while (QLayoutItem *item = m_dayCards->takeAt(0)) {
            if (QWidget *widget = item->widget()) {
                // deleteLater() leaves the old card a child of the page for a while. Hidden now,
                // it does not show through beside its replacement.
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
        for (const SmartSceneDaySet &day : m_draft.days) {
            QWidget *card = daySetCard(day);
            m_dayCards->addWidget(card);
            card->setVisible(true);
        }
        refresh();
    });
}

// The reference points into the draft and is good for the building alone. The handlers copy the
// id, because a later edit can move or remove the day set.
QWidget *SmartSceneEditorView::daySetCard(const SmartSceneDaySet &day)
{
    auto *card = new SceneCardBackground;
    card->setObjectName(u"smartSceneDaySet"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    const std::set<std::string> elsewhere = SmartSceneEditing::usedElsewhere(m_draft.days, day.id);
    for (const std::string &name : SmartSceneWeek::days()) {
        const QString text = QString::fromStdString(name);
        const bool used = elsewhere.contains(name);
        // Upper-cases the first letter and adds the next two: "monday" becomes "Mon".
        auto *chip = new WeekdayChip(text.left(1).toUpper() + text.mid(1, 2), day.recurrence.contains(name), used);
        if (used) {
            chip->setToolTip(u"Used by another day schedule"_s);
        }
        connect(chip, &QAbstractButton::clicked, this, [this, id = day.id, name] {
            edit([&](SmartSceneDraft &draft) {
                for (SmartSceneDaySet &each : draft.days) {
                    // Erasing tells whether the day was there. A result of 1 means the click has
                    // taken it out; 0 means it was missing and is inserted. The last day may be
                    // taken out as well, and issues() then reports the empty schedule.
                    if (each.id == id && !each.recurrence.erase(name)) {
                        each.recurrence.insert(name);
                    }
                }
            });
        });
        header->addWidget(chip);
    }
    header->addStretch(1);
    // The last day schedule has no remove button, so the user cannot empty the list here.
    if (m_draft.days.size() >= 2) {
        auto *remove = new QToolButton;
        remove->setObjectName(u"removeDaySet"_s);
        remove->setAutoRaise(true);
        remove->setIcon(symbolIcon(u"trash", Theme::color(Theme::red, palette())));
        setSymbolHelp(remove, u"Remove this day schedule"_s);
        connect(remove, &QToolButton::clicked, this, [this, id = day.id] {
            edit([&](SmartSceneDraft &draft) {
                std::erase_if(draft.days, [&](const SmartSceneDaySet &each) { return each.id == id; });
            });
        });
        header->addWidget(remove);
    }
    column->addLayout(header);
    for (const SmartSceneSlot &slot : day.timeslots) {
        // A slot may be removed while the day set has at least one other.
        column->addWidget(slotRow(day.id, slot, day.timeslots.size() >= 2));
    }
    auto *add = new QPushButton(symbolIcon(u"plus"), u"Add Timeslot"_s);
    add->setObjectName(u"addTimeslot"_s);
    add->setFlat(true);
    connect(add, &QPushButton::clicked, this, [this, id = day.id] {
        // Read before the edit, so every step of the change works with one list of scenes.
        const std::vector<pellanor::HueScene> scenes = groupScenes();
        edit([&](SmartSceneDraft &draft) {
            for (SmartSceneDaySet &each : draft.days) {
                if (each.id == id) {
                    SmartSceneEditing::addTimeslot(each, scenes);
                }
            }
        });
    });
    column->addWidget(add, 0, Qt::AlignLeft);
    return card;
}

// Builds one line of a day card from the slot as it is now. A changed kind gives a different start
// control, which appears when the cards are rebuilt after the edit.
QWidget *SmartSceneEditorView::slotRow(const QUuid &dayID, const SmartSceneSlot &slot, bool removable)
{
    auto *row = new QWidget;
    row->setObjectName(u"smartSceneSlotRow"_s);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    // Every control edits the slot it was built for, found again by id.
    auto change = [this, dayID, slotID = slot.id](std::function<void(SmartSceneSlot &)> apply) {
        // If the slot has gone in the meantime, nothing is applied and the cards are simply built
        // again. Each handler holds its own copy of this function with the two ids, so it works
        // after slotRow() has returned.
        edit([&](SmartSceneDraft &draft) {
            for (SmartSceneDaySet &day : draft.days) {
                if (day.id != dayID) {
                    continue;
                }
                for (SmartSceneSlot &each : day.timeslots) {
                    if (each.id == slotID) {
                        apply(each);
                    }
                }
            }
        });
    };
    auto *kind = new QComboBox;
    kind->setObjectName(u"slotKind"_s);
    kind->addItem(symbolIcon(u"clock"), u"Time"_s);
    kind->addItem(symbolIcon(u"sunset.fill"), u"Sunset"_s);
    kind->setCurrentIndex(slot.sunset ? 1 : 0);
    kind->setFixedWidth(110);
    // activated is sent for a choice by the user and not for setCurrentIndex(), so setting up the
    // menu is not an edit.
    connect(kind, &QComboBox::activated, this, [change](int index) {
        change([index](SmartSceneSlot &each) { each.sunset = index == 1; });
    });
    line->addWidget(kind);
    QWidget *start = nullptr;
    // A sunset slot shows today's time as a plain label, since there is nothing to set. A timed
    // slot gets a menu.
    if (slot.sunset) {
        auto *text = new QLabel(u"\u2248 "_s + SmartSceneWeek::clock(SmartSceneWeek::sunsetMinutes(m_bridge)) + u" today"_s);
        setTextRole(text, Theme::secondaryLabel);
        start = text;
    } else {
        auto *time = new TimeMenu(30);
        // Set before the handler is connected, so filling the menu cannot count as an edit.
        time->setMinutes(slot.minutes);
        connect(time, &TimeMenu::minutesEdited, this, [change](int minutes) {
            change([minutes](SmartSceneSlot &each) { each.minutes = minutes; });
        });
        start = time;
    }
    start->setFixedWidth(120);
    line->addWidget(start);
    line->addWidget(editorSymbol(u"arrow.right", Theme::tertiaryLabel));
    auto *art = new SceneArtwork;
    art->setFixedSize(34, 22);
    // A slot may have no scene, or the bridge may not find the one it names. Both give a null
    // pointer and artwork without colours.
    const auto scene = slot.sceneID ? m_bridge.scene(*slot.sceneID) : nullptr;
    art->set(scene ? SceneMetrics::artColors(*scene) : std::vector<pellanor::RGB> {}, 100, false, 5);
    line->addWidget(art);
    auto *scenes = new QComboBox;
    scenes->setObjectName(u"slotScene"_s);
    scenes->setMaximumWidth(240);
    // This entry carries no data, which is how the handler below tells it from a scene. It comes
    // first, so the menu rests on it until a scene is chosen.
    if (!slot.sceneID) {
        scenes->addItem(u"Choose scene\u2026"_s);
    }
    for (const pellanor::HueScene &each : groupScenes()) {
        scenes->addItem(pellanor::toQString(each.name()), QString::fromStdString(each.id));
        // An empty scene id equals none of the entries, so the selection then stays on the first
        // one.
        if (slot.sceneID == each.id) {
            scenes->setCurrentIndex(scenes->count() - 1);
        }
    }
    connect(scenes, &QComboBox::activated, this, [change, scenes](int index) {
        const QVariant id = scenes->itemData(index);
        // Choosing the placeholder gives an invalid value and leaves the slot as it was.
        if (id.isValid()) {
            change([id](SmartSceneSlot &each) { each.sceneID = id.toString().toStdString(); });
        }
    });
    line->addWidget(scenes);
    line->addStretch(1);
    auto *remove = new QToolButton;
    remove->setObjectName(u"removeTimeslot"_s);
    remove->setAutoRaise(true);
    remove->setIcon(symbolIcon(u"minus.circle", Theme::color(Theme::red, palette())));
    remove->setAccessibleName(u"Remove"_s);
    // The button stays in place but disabled on a single slot, so a day set cannot lose its last
    // one here.
    remove->setEnabled(removable);
    connect(remove, &QToolButton::clicked, this, [this, dayID, slotID = slot.id] {
        edit([&](SmartSceneDraft &draft) {
            for (SmartSceneDaySet &day : draft.days) {
                if (day.id == dayID) {
                    std::erase_if(day.timeslots, [&](const SmartSceneSlot &each) { return each.id == slotID; });
                }
            }
        });
    });
    line->addWidget(remove);
    return row;
}

// Passes a changed name or activation to a save that is still running, as save() built the request
// body from the earlier draft. A job that has ended is left alone.
void SmartSceneEditorView::followInSave()
{
    if (m_job && m_job->isRunning()) {
        m_job->follow(m_draft.name, m_draft.activate);
    }
}

void SmartSceneEditorView::save()
{
    // Checked again here and not left to the disabled button, so a second save cannot start during
    // the first and an incomplete draft is not sent.
    if (isBusy() || !issues().isEmpty()) {
        return;
    }
    // The draft holds just an id, while createBody() needs a reference to the group. If the group
    // is not found, the save ends before a job is made.
    const std::optional<pellanor::HueGroup> group = SceneGroups::group(m_bridge, m_draft.groupID);
    if (!group) {
        return;
    }
    const int sunset = SmartSceneWeek::sunsetMinutes(m_bridge);
    // An update leaves out type, group and activation. The job gets the activation separately, so
    // it is known for an update too.
    pellanor::JSONValue body = m_id ? SmartSceneEditing::updateBody(m_draft, sunset)
                                    : SmartSceneEditing::createBody(m_draft, group->ref(), sunset);
    if (m_job) {
        m_job->release(); // an earlier save that failed
    }
    m_job = new SmartSceneSaveJob(m_bridge, &m_model, m_id, std::move(body), m_draft.name, m_draft.activate);
    // The editor shows no failure of its own: it goes to the recent errors, as the job tells it once the page went.
    connect(m_job, &PageJob::failureTold, this, [this, update = m_id.has_value()](const QString &message) {
        m_bridge.report(message, SmartSceneSaveJob::failureContext(update));
    });
    // Connected before start(), so a job that ends quickly is still noticed. The result is read
    // first, then the button is updated, and the signal goes out last, when the page is in its
    // final state.
    connect(m_job, &PageJob::finished, this, [this] {
        const bool saved = m_job->saved();
        refresh();
        emit saveFinished(saved);
    });
    m_job->start();
    // Called after the start so that the button can change to its spinner while the job runs.
    refresh();
}

}
