/*
 * Turns a schedule command into rows of pickers and sliders, and each choice back into a changed
 * command. The functions in ScheduleDo take a command by value and return the altered copy, so the
 * choice rules stay apart from the widgets. The widget keeps the current command in m_command: a
 * control's handler passes the altered copy to edit(), which stores it, redraws the rows where
 * needed and then emits commandEdited. Handlers read m_command when they fire rather than a value
 * captured while the rows were built.
 */
#include "features/automation/schedules/ScheduleDoEditor.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "features/automation/schedules/ScheduleText.h"
#include "features/automation/V1Pickers.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;
using pellanor::V1ScheduleCommand;

namespace vantrelisk
{

namespace ScheduleDo
{

namespace
{

// An empty string stands for a group without scenes; withGroup() and withKind() both take it as
// the sign to fall back to "turn on".
std::string firstSceneOf(const AutomationContext &ctx, const std::string &group)
{
    const V1ScenesForGroup scenes = ctx.scenes(group);
    return scenes.in.empty() ? std::string() : scenes.in.front().id;
}

// 59.5 becomes 60 and -0.5 becomes -1. The clamp has to come before the cast, because converting a
// double beyond the integer's range is undefined.
std::int64_t rounded(double value)
{
    // Half away from zero, within a range any caller could mean.
    return std::int64_t(std::round(std::clamp(value, -1e9, 1e9)));
}

}

// The text is also the value behind each entry of the kind picker, and rebuild() finds the chosen
// kind by comparing titles, so two kinds must not share one.
QString title(Kind kind)
{
    switch (kind) {
    case Kind::scene:
        return u"Show a scene"_s;
    case Kind::on:
        return u"Turn on"_s;
    case Kind::off:
        return u"Turn off"_s;
    case Kind::brightness:
        return u"Set brightness"_s;
    case Kind::blink:
        return u"Blink to get attention"_s;
    }
    return {};
}

Kind kindOf(const V1ScheduleCommand::What &what)
{
    // By case, not by the variant's index: its cases do not run in the menu's order.
    if (std::holds_alternative<V1ScheduleCommand::Scene>(what)) {
        return Kind::scene;
    }
    if (std::holds_alternative<V1ScheduleCommand::On>(what)) {
        return Kind::on;
    }
    if (std::holds_alternative<V1ScheduleCommand::Off>(what)) {
        return Kind::off;
    }
    // Whatever is none of the four cases counts as a blink, so a case added to What needs its own
    // test here.
    return std::holds_alternative<V1ScheduleCommand::Brightness>(what) ? Kind::brightness : Kind::blink;
}

// Values are in seconds; an empty one leaves the fade to the bulbs, which differs from 0, an
// instant change.
std::vector<std::pair<std::optional<std::int64_t>, QString>> fadeChoices(std::optional<std::int64_t> fade)
{
    std::vector<std::pair<std::optional<std::int64_t>, QString>> choices { { std::nullopt, u"The bulbs' default"_s },
        { 0, u"Instantly"_s }, { 5, u"5 seconds"_s }, { 30, u"30 seconds"_s }, { 60, u"1 minute"_s },
        { 300, u"5 minutes"_s }, { 600, u"10 minutes"_s }, { 1200, u"20 minutes"_s }, { 1800, u"30 minutes"_s },
        { 3600, u"1 hour"_s } };
    // An empty fade equals the first entry, so it counts as listed and the dereference below has a
    // value. A fade of 30 is found and the list stays at ten; 45 is not, and becomes an eleventh
    // entry at the end.
    const bool listed
        = std::any_of(choices.begin(), choices.end(), [&](const auto &choice) { return choice.first == fade; });
    if (!listed) {
        choices.emplace_back(fade, ScheduleText::minutes(*fade));
    }
    return choices;
}

V1ScheduleCommand read(const AutomationContext &ctx, const pellanor::V1Action &action)
{
    if (auto command = V1ScheduleCommand::fromAction(action)) {
        return *command;
    }
    // With no group to offer, the id becomes "0" instead of reading the front of an empty list.
    const std::vector<pellanor::V1Group> groups = ctx.pickerGroups();
    return { .groupID = groups.empty() ? std::string("0") : groups.front().id,
        .what = V1ScheduleCommand::On {},
        .fadeSeconds = std::nullopt };
}

pellanor::V1Action write(const AutomationContext &ctx, const V1ScheduleCommand &command)
{
    return command.action(ctx.bridge ? ctx.bridge->credentials().appKey : std::string());
}

// A scene id is picked from one group's list, so a scene command cannot keep its scene in a new
// group: it takes that group's first scene, or becomes "turn on" when there is none. Other actions
// and the fade move over unchanged.
V1ScheduleCommand withGroup(V1ScheduleCommand command, const std::string &group, const AutomationContext &ctx)
{
    command.groupID = group;
    if (std::holds_alternative<V1ScheduleCommand::Scene>(command.what)) {
        const std::string scene = firstSceneOf(ctx, group);
        // Both arms are wrapped in What because On and Scene are different types and the
        // conditional needs a common one.
        command.what = scene.empty() ? V1ScheduleCommand::What(V1ScheduleCommand::On {})
                                     : V1ScheduleCommand::What(V1ScheduleCommand::Scene { scene });
    }
    return command;
}

// Each kind starts from a fixed value rather than from what was set under it before. The fade
// survives a change from on to off, but not a step through blink.
V1ScheduleCommand withKind(V1ScheduleCommand command, Kind kind, const AutomationContext &ctx)
{
    switch (kind) {
    case Kind::scene: {
        // A group without scenes yields "turn on", so no Scene with an empty id is made even if
        // the caller offers the choice.
        const std::string scene = firstSceneOf(ctx, command.groupID);
        command.what = scene.empty() ? V1ScheduleCommand::What(V1ScheduleCommand::On {})
                                     : V1ScheduleCommand::What(V1ScheduleCommand::Scene { scene });
        break;
    }
    case Kind::on:
        command.what = V1ScheduleCommand::On {};
        break;
    case Kind::off:
        command.what = V1ScheduleCommand::Off {};
        break;
    case Kind::brightness:
        command.what = V1ScheduleCommand::Brightness { 60, std::nullopt };
        break;
    case Kind::blink:
        // A blink has no fade: the one set before is dropped, not brought back by the next action chosen.
        command.what = V1ScheduleCommand::Blink {};
        command.fadeSeconds.reset();
        break;
    }
    return command;
}

// Leaves a command that is not a brightness as it is, as do withWhite() and withKelvin(). The
// percentage is not held to 1 to 100 here; the slider's range does that.
V1ScheduleCommand withBrightness(V1ScheduleCommand command, double percent)
{
    if (auto *brightness = std::get_if<V1ScheduleCommand::Brightness>(&command.what)) {
        brightness->percent = rounded(percent);
    }
    return command;
}

// Switching white on starts at 370 mireks, which kelvinLabel() shows as 2700 K (1,000,000 / 370 is
// about 2702). Switching it off empties the value, and the command then leaves the colour alone.
V1ScheduleCommand withWhite(V1ScheduleCommand command, bool white)
{
    if (auto *brightness = std::get_if<V1ScheduleCommand::Brightness>(&command.what)) {
        brightness->mirek = white ? std::optional<std::int64_t>(370) : std::nullopt;
    }
    return command;
}

// Mireks are a million divided by kelvins: 4000 K gives 250, and 2200 K gives 454.5, stored as
// 455. The lower bound of 1 keeps a zero out of the division.
V1ScheduleCommand withKelvin(V1ScheduleCommand command, double kelvin)
{
    if (auto *brightness = std::get_if<V1ScheduleCommand::Brightness>(&command.what)) {
        brightness->mirek = rounded(1'000'000.0 / std::max(kelvin, 1.0));
    }
    return command;
}

// The floor of 153 keeps zero and negative values out of the division and caps the result at about
// 6536 K.
double sliderKelvin(std::int64_t mirek)
{
    return 1'000'000.0 / double(std::max<std::int64_t>(mirek, 153));
}

// The integer division drops to the next lower 50: 300 mireks are 3333 K and read "3300 K".
QString kelvinLabel(std::int64_t mirek)
{
    return QString::number(std::int64_t(sliderKelvin(mirek)) / 50 * 50) + u" K"_s;
}

}

namespace
{

QLabel *rowLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    setTextRole(label, Theme::secondaryLabel);
    return label;
}

// The box owns the layout; the caller gets it through row to add controls. Margins are zero
// because the grid does the spacing.
QWidget *line(QWidget *parent, QHBoxLayout *&row)
{
    auto *box = new QWidget(parent);
    row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    return box;
}

}

ScheduleDoEditor::ScheduleDoEditor(const AutomationContext &ctx, V1ScheduleCommand command, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_command(std::move(command))
{
    setObjectName(u"scheduleDoEditor"_s);
    // rebuild() adds its rows to layout(), so the column must exist before that call.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// An equal command returns early and leaves the rows and an open popup alone.
void ScheduleDoEditor::setCommand(V1ScheduleCommand command)
{
    if (command == m_command) {
        return;
    }
    m_command = std::move(command);
    rebuild();
}

// The command is stored first because rebuild() reads it, and the signal goes last, so a listener
// finds command() and the rows up to date. Sliders pass false for redraw: a rebuild would replace
// the slider while it is being dragged.
void ScheduleDoEditor::edit(V1ScheduleCommand command, bool redraw)
{
    m_command = std::move(command);
    if (redraw) {
        rebuild();
    }
    emit commandEdited(m_command);
}

// Makes all rows anew from m_command instead of patching them, since a choice can add or remove
// rows. Initial values are set before the signals are connected, so building reports no edit.
void ScheduleDoEditor::rebuild()
{
    if (m_body) {
        // The old body lives on until the event loop deletes it: hiding it frees its place in the
        // layout, and clearing its name lets a search for "rows" find the new one.
        m_body->hide();
        m_body->setObjectName({});
        m_body->deleteLater(); // one of its controls may be reporting
    }
    m_body = new QWidget(this);
    m_body->setObjectName(u"rows"_s);
    layout()->addWidget(m_body);
    auto *grid = new QGridLayout(m_body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(1, 1);
    const V1ScenesForGroup scenes = m_ctx.scenes(m_command.groupID);
    int rowIndex = 0;
    // Counting rows here lets optional rows drop out without leaving a gap in the grid.
    const auto addRow = [&](const QString &label, QWidget *controls) {
        grid->addWidget(rowLabel(label, m_body), rowIndex, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(controls, rowIndex, 1, Qt::AlignLeft | Qt::AlignVCenter);
        ++rowIndex;
    };

    auto *room = new QComboBox(m_body);
    room->setObjectName(u"room"_s);
    room->setMaximumWidth(260);
    // Entries show the name but carry the id, so two rooms with the same name stay apart.
    std::vector<PopupEntry> groups;
    for (const pellanor::V1Group &group : m_ctx.pickerGroups()) {
        groups.push_back(PopupEntry::choice(toQString(group.name), toQString(group.id)));
    }
    fillPopup(*room, groups, toQString(m_command.groupID));
    // activated comes from the user's choice and not from filling the popup in code.
    connect(room, &QComboBox::activated, this, [this, room](int index) {
        edit(ScheduleDo::withGroup(m_command, popupValue(*room, index).toStdString(), m_ctx));
    });
    addRow(u"Room"_s, room);

    QHBoxLayout *doLine = nullptr;
    QWidget *doBox = line(m_body, doLine);
    auto *kind = new QComboBox(doBox);
    kind->setObjectName(u"kind"_s);
    std::vector<PopupEntry> kinds;
    for (const ScheduleDo::Kind item : ScheduleDo::allKinds) {
        kinds.push_back(PopupEntry::choice(ScheduleDo::title(item), ScheduleDo::title(item)));
    }
    const ScheduleDo::Kind current = ScheduleDo::kindOf(m_command.what);
    fillPopup(*kind, kinds, ScheduleDo::title(current));
    // A room without scenes keeps the scene entry in the menu but greyed out. If findData() has no
    // match, row 0 is used, where allKinds puts the scene.
    if (scenes.in.empty()) {
        if (auto *model = qobject_cast<QStandardItemModel *>(kind->model())) {
            const int index = kind->findData(ScheduleDo::title(ScheduleDo::Kind::scene));
            if (QStandardItem *item = model->item(index >= 0 ? index : 0)) {
                item->setEnabled(false);
            }
        }
    }
    connect(kind, &QComboBox::activated, this, [this, kind](int index) {
        const QString chosen = popupValue(*kind, index);
        for (const ScheduleDo::Kind item : ScheduleDo::allKinds) {
            if (ScheduleDo::title(item) == chosen) {
                edit(ScheduleDo::withKind(m_command, item, m_ctx));
                return;
            }
        }
    });
    doLine->addWidget(kind);
    // This points into m_command, which edit() overwrites, so it serves while the row is built and
    // must not be captured by a handler.
    if (const auto *scene = std::get_if<V1ScheduleCommand::Scene>(&m_command.what)) {
        auto *picker = new QComboBox(doBox);
        picker->setObjectName(u"scene"_s);
        std::vector<PopupEntry> entries;
        for (const pellanor::V1Scene &item : scenes.in) {
            entries.push_back(PopupEntry::choice(toQString(item.name), toQString(item.id)));
        }
        fillPopup(*picker, entries, toQString(scene->id));
        connect(picker, &QComboBox::activated, this, [this, picker](int index) {
            // Working on a copy keeps the group and fade and replaces just the scene.
            V1ScheduleCommand next = m_command;
            next.what = V1ScheduleCommand::Scene { popupValue(*picker, index).toStdString() };
            edit(std::move(next));
        });
        doLine->addWidget(picker);
    }
    addRow(u"Do"_s, doBox);

    if (const auto *brightness = std::get_if<V1ScheduleCommand::Brightness>(&m_command.what)) {
        QHBoxLayout *briLine = nullptr;
        QWidget *briBox = line(m_body, briLine);
        auto *slider = new QSlider(Qt::Horizontal, briBox);
        slider->setObjectName(u"brightness"_s);
        slider->setRange(1, 100);
        slider->setMaximumWidth(240);
        slider->setMinimumWidth(160);
        // A stored 0 puts the slider at 1 while the label still reads 0%; the command itself
        // changes when the slider moves.
        slider->setValue(int(std::clamp<std::int64_t>(brightness->percent, 1, 100)));
        auto *percent = new QLabel(QString::number(brightness->percent) + u"%"_s, briBox);
        percent->setObjectName(u"percent"_s);
        percent->setFixedWidth(40);
        percent->setFont(figureFont(TextStyle::body));
        connect(slider, &QSlider::valueChanged, this, [this, percent](int value) {
            percent->setText(QString::number(value) + u"%"_s);
            edit(ScheduleDo::withBrightness(m_command, value), false);
        });
        briLine->addWidget(slider);
        briLine->addWidget(percent);
        addRow(u"Brightness"_s, briBox);

        QHBoxLayout *colourLine = nullptr;
        QWidget *colourBox = line(m_body, colourLine);
        auto *white = new QCheckBox(u"White at"_s, colourBox);
        white->setObjectName(u"white"_s);
        white->setChecked(brightness->mirek.has_value());
        // This edit does redraw, because the colour slider appears or goes with the tick.
        connect(white, &QCheckBox::toggled, this, [this](bool on) { edit(ScheduleDo::withWhite(m_command, on)); });
        colourLine->addWidget(white);
        if (brightness->mirek) {
            auto *kelvin = new QSlider(Qt::Horizontal, colourBox);
            kelvin->setObjectName(u"kelvin"_s);
            kelvin->setRange(2200, 6500);
            // Stored in whole mireks and read down to 50 K, the colour may land up to 21 K from the slider's value: a
            // step of 100 K moves what is written and what the label reads at every press.
            kelvin->setSingleStep(100);
            kelvin->setPageStep(500);
            kelvin->setMaximumWidth(160);
            kelvin->setMinimumWidth(120);
            // A colour outside the slider's range stands at its end: 500 mireks are 2000 K, so the
            // slider is at 2200 while the label reads 2000 K.
            kelvin->setValue(int(std::round(std::clamp(ScheduleDo::sliderKelvin(*brightness->mirek), 2200.0, 6500.0))));
            auto *label = new QLabel(ScheduleDo::kelvinLabel(*brightness->mirek), colourBox);
            label->setObjectName(u"kelvinLabel"_s);
            label->setFont(figureFont(TextStyle::body));
            // The label is read back from the stored mireks, not from the slider: 4100 becomes 244
            // mireks and reads 4050 K. The dereference holds because this row exists just for a
            // brightness command and withKelvin() has filled in its mirek.
            connect(kelvin, &QSlider::valueChanged, this, [this, label](int value) {
                V1ScheduleCommand next = ScheduleDo::withKelvin(m_command, value);
                label->setText(ScheduleDo::kelvinLabel(*std::get<V1ScheduleCommand::Brightness>(next.what).mirek));
                edit(std::move(next), false);
            });
            colourLine->addWidget(kelvin);
            colourLine->addWidget(label);
        } else {
            colourLine->addWidget(rowLabel(u"keeps the current colour"_s, colourBox));
        }
        addRow(u"Colour"_s, colourBox);
    }

    // A blink carries no fade, so it gets no row; withKind() has already cleared the value.
    if (current != ScheduleDo::Kind::blink) {
        auto *fade = new QComboBox(m_body);
        fade->setObjectName(u"fade"_s);
        std::vector<PopupEntry> entries;
        for (const auto &[seconds, text] : ScheduleDo::fadeChoices(m_command.fadeSeconds)) {
            // The word "default" stands for the empty fade, so it cannot be mistaken for "0",
            // which is instantly.
            entries.push_back(PopupEntry::choice(text, seconds ? QString::number(*seconds) : u"default"_s));
        }
        fillPopup(*fade, entries, m_command.fadeSeconds ? QString::number(*m_command.fadeSeconds) : u"default"_s);
        connect(fade, &QComboBox::activated, this, [this, fade](int index) {
            const QString value = popupValue(*fade, index);
            V1ScheduleCommand next = m_command;
            next.fadeSeconds = value == u"default"_s ? std::nullopt : std::optional(value.toLongLong());
            edit(std::move(next));
        });
        addRow(u"Fade"_s, fade);
    }
}

}
