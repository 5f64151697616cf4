#include <map>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QUuid>

#include "WindowOnBridge.h"
#include "bridge-sim/HttpConnection.h"
#include "bridge-sim/OlderInterface.h"
#include "features/automation/switches/AutoSwitchPage.h"
#include "features/system/explorer/SysExplorerStore.h"
#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/HomeInspectorSection.h"
#include "shared/KeptPlace.h"
#include "shared/SidePanel.h"
#include "support/Awaiting.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using vantrelisk::AppSection;

namespace holdstill
{

// How a change alters one field of a resource; undone by writing the field's old value back.
enum class Alter
{
    flip, // a boolean
    shift, // a number, by a tenth of its scale
    rename, // a name, lengthened
    stamp, // a report's time, to now
    other, // a text of a few values, to the row's alternative
};

struct FieldChange
{
    QString type;
    QStringList path;
    Alter alter;
    QString alternative = {}; // for `other`, and the value turned back to when the field already holds it
    QString usual = {};
};

// A change of every resource type of the home the pages follow, as the bridge reports them: states, readings,
// reports and names. A row whose field a resource lacks leaves that resource alone.
const std::vector<std::vector<FieldChange>> &homeChanges()
{
    static const std::vector<std::vector<FieldChange>> changes {
        { { u"light"_s, { u"on"_s, u"on"_s }, Alter::flip },
            { u"light"_s, { u"dimming"_s, u"brightness"_s }, Alter::shift } },
        { { u"light"_s, { u"metadata"_s, u"name"_s }, Alter::rename } },
        { { u"grouped_light"_s, { u"on"_s, u"on"_s }, Alter::flip },
            { u"grouped_light"_s, { u"dimming"_s, u"brightness"_s }, Alter::shift } },
        { { u"room"_s, { u"metadata"_s, u"name"_s }, Alter::rename } },
        { { u"zone"_s, { u"metadata"_s, u"name"_s }, Alter::rename } },
        { { u"scene"_s, { u"metadata"_s, u"name"_s }, Alter::rename } },
        { { u"smart_scene"_s, { u"metadata"_s, u"name"_s }, Alter::rename } },
        { { u"device"_s, { u"metadata"_s, u"name"_s }, Alter::rename } },
        { { u"zigbee_connectivity"_s, { u"status"_s }, Alter::other, u"connectivity_issue"_s, u"connected"_s } },
        { { u"device_software_update"_s, { u"state"_s }, Alter::other, u"ready_to_install"_s, u"no_update"_s } },
        { { u"device_power"_s, { u"power_state"_s, u"battery_level"_s }, Alter::shift } },
        { { u"motion"_s, { u"motion"_s, u"motion_report"_s, u"motion"_s }, Alter::flip },
            { u"motion"_s, { u"motion"_s, u"motion_report"_s, u"changed"_s }, Alter::stamp } },
        { { u"temperature"_s, { u"temperature"_s, u"temperature_report"_s, u"temperature"_s }, Alter::shift },
            { u"temperature"_s, { u"temperature"_s, u"temperature_report"_s, u"changed"_s }, Alter::stamp } },
        { { u"light_level"_s, { u"light"_s, u"light_level_report"_s, u"light_level"_s }, Alter::shift },
            { u"light_level"_s, { u"light"_s, u"light_level_report"_s, u"changed"_s }, Alter::stamp } },
        { { u"contact"_s, { u"contact_report"_s, u"state"_s }, Alter::other, u"contact"_s, u"no_contact"_s },
            { u"contact"_s, { u"contact_report"_s, u"changed"_s }, Alter::stamp } },
        { { u"button"_s, { u"button"_s, u"button_report"_s, u"event"_s }, Alter::other, u"initial_press"_s,
              u"short_release"_s },
            { u"button"_s, { u"button"_s, u"button_report"_s, u"updated"_s }, Alter::stamp } },
        { { u"relative_rotary"_s, { u"relative_rotary"_s, u"rotary_report"_s, u"updated"_s }, Alter::stamp } },
        { { u"convenience_area_motion"_s, { u"motion"_s, u"motion_report"_s, u"motion"_s }, Alter::flip } },
        { { u"security_area_motion"_s, { u"motion"_s, u"motion_report"_s, u"motion"_s }, Alter::flip } },
        { { u"grouped_motion"_s, { u"motion"_s, u"motion_report"_s, u"motion"_s }, Alter::flip } },
        { { u"motion_area_configuration"_s, { u"name"_s }, Alter::rename } },
        { { u"behavior_instance"_s, { u"enabled"_s }, Alter::flip } },
        { { u"entertainment_configuration"_s, { u"metadata"_s, u"name"_s }, Alter::rename } },
        { { u"geolocation"_s, { u"sun_today"_s, u"sunset_time"_s }, Alter::other, u"21:47:00"_s, u"21:32:00"_s } },
    };
    return changes;
}

QJsonValue valueAt(const QJsonObject &object, const QStringList &path)
{
    QJsonValue at = object;
    for (const QString &key : path) {
        at = at.toObject().value(key);
    }
    return at;
}

void setAt(QJsonObject &object, QStringList path, const QJsonValue &value)
{
    const QString key = path.takeFirst();
    if (path.isEmpty()) {
        object.insert(key, value);
        return;
    }
    QJsonObject inner = object.value(key).toObject();
    setAt(inner, path, value);
    object.insert(key, inner);
}

QJsonValue altered(const FieldChange &change, const QJsonValue &old)
{
    switch (change.alter) {
    case Alter::flip:
        return !old.toBool();
    case Alter::shift: {
        const double value = old.toDouble();
        const double step = std::max(1.0, std::abs(value) / 10);
        return value > step ? value - step : value + step;
    }
    case Alter::rename:
        return QString(old.toString() + u" 2"_s);
    case Alter::stamp:
        return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    case Alter::other:
        return old.toString() == change.alternative ? change.usual : change.alternative;
    }
    return old;
}

// One resource's patch of a change and the patch that undoes it.
struct Patch
{
    QString type;
    QString id;
    QJsonObject forward;
    QJsonObject back;
};

std::vector<Patch> patchesOf(const std::vector<FieldChange> &fields, const QJsonArray &resources)
{
    std::vector<Patch> patches;
    for (const QJsonValue &item : resources) {
        const QJsonObject resource = item.toObject();
        Patch patch { .type = resource.value(u"type"_s).toString(),
            .id = resource.value(u"id"_s).toString(),
            .forward = {},
            .back = {} };
        for (const FieldChange &field : fields) {
            const QJsonValue old = valueAt(resource, field.path);
            if (field.type != patch.type || old.isUndefined()) {
                continue;
            }
            setAt(patch.forward, field.path, altered(field, old));
            setAt(patch.back, field.path, old);
        }
        if (!patch.forward.isEmpty()) {
            patches.push_back(std::move(patch));
        }
    }
    return patches;
}

// Whether the connection's mirror holds every field of the patch.
bool mirrorHolds(pellanor::BridgeConnection &bridge, const Patch &patch)
{
    const std::optional<pellanor::JSONValue> held = bridge.resource({ .rid = pellanor::toStdString(patch.id),
        .rtype = pellanor::ResourceType::fromRawValue(patch.type.toStdString()) });
    if (!held) {
        return false;
    }
    const QJsonObject mirrored = QJsonDocument::fromJson(QByteArray::fromStdString(held->compactString())).object();
    std::function<bool(const QJsonObject &, const QJsonObject &)> holds
        = [&](const QJsonObject &in, const QJsonObject &wanted) {
              for (auto it = wanted.begin(); it != wanted.end(); ++it) {
                  const QJsonValue there = in.value(it.key());
                  if (it->isObject() ? !holds(there.toObject(), it->toObject()) : there != *it) {
                      return false;
                  }
              }
              return true;
          };
    return holds(mirrored, patch.forward);
}

QString shortName(const QWidget &widget)
{
    QString name = QString::fromLatin1(widget.metaObject()->className()).remove(u"vantrelisk::"_s);
    if (!widget.objectName().isEmpty()) {
        name += u" \""_s + widget.objectName() + u'"';
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(&widget); button && !button->text().isEmpty()) {
        name += u" '"_s + button->text() + u'\'';
    } else if (!widget.accessibleName().isEmpty()) {
        name += u" '"_s + widget.accessibleName() + u'\'';
    }
    return name;
}

// Where the user is on the page: each scrolled list's or page's scroll and what shows at its top edge, and the
// focused control, by their places.
struct Where
{
    std::map<QString, int> scrolls; // by place: the vertical scroll of what can scroll
    std::map<QString, QString> scrollNames;
    std::map<QString, int> ranges; // how far each could scroll, for the message
    std::map<QString, vantrelisk::ScrollAnchor> anchors; // what the user read at each one's top edge
    QString focus; // the place of the focused control; empty when the focus is outside the page
    QString focusName;

    // What moved since `before`: a scroll counts as kept where what was read at its top edge is where it was (so
    // content that came or went above it moves the number), or, where that went, at its number.
    QStringList movedFrom(QWidget &detail, const Where &before) const
    {
        QStringList moved;
        for (const auto &[place, value] : before.scrolls) {
            const auto now = scrolls.find(place);
            if (now == scrolls.end()) {
                moved << before.scrollNames.at(place) + u" scrolled to "_s + QString::number(value) + u" is gone"_s;
                continue;
            }
            auto *area = qobject_cast<QAbstractScrollArea *>(
                vantrelisk::widgetAtPlace(detail, place.split(u'/', Qt::SkipEmptyParts)));
            const std::optional<int> anchored
                = area ? vantrelisk::anchoredScroll(detail, *area, before.anchors.at(place)) : std::nullopt;
            // Content that shrank takes the end along.
            const int expected = std::clamp(anchored.value_or(value), 0, ranges.at(place));
            if (now->second != expected) {
                moved << before.scrollNames.at(place) + u" scrolled from "_s + QString::number(value) + u" of "_s
                        + QString::number(before.ranges.at(place)) + u" to "_s + QString::number(now->second)
                        + u" of "_s + QString::number(ranges.at(place))
                        + (anchored ? u" (what was read at its top is at "_s + QString::number(expected) + u')'
                                    : QString());
            }
        }
        if (focus != before.focus) {
            moved << u"the focus went from "_s + before.focusName + u" to "_s
                    + (focusName.isEmpty() ? u"nothing"_s : focusName);
        }
        return moved;
    }
};

Where whereIn(QWidget &detail)
{
    Where where;
    for (QAbstractScrollArea *area : detail.findChildren<QAbstractScrollArea *>()) {
        if (area->isVisible() && area->verticalScrollBar()->maximum() > 0) {
            const QString place = vantrelisk::placePath(detail, *area).join(u'/');
            where.scrolls[place] = area->verticalScrollBar()->value();
            where.scrollNames[place] = shortName(*area);
            where.ranges[place] = area->verticalScrollBar()->maximum();
            where.anchors[place] = vantrelisk::anchorOf(detail, *area);
        }
    }
    if (QWidget *focus = QApplication::focusWidget(); focus && detail.isAncestorOf(focus)) {
        where.focus = vantrelisk::placePath(detail, *focus).join(u'/');
        where.focusName = shortName(*focus);
    } else if (focus) {
        where.focusName = shortName(*focus) + u" outside the page"_s;
    }
    return where;
}

// Opens every folded section of the page's inspectors, so that they are long enough to scroll; true when one was.
bool openSections(QWidget &detail)
{
    bool opened = false;
    for (int round = 0; round < 3; ++round) {
        bool more = false;
        for (auto *section : detail.findChildren<vantrelisk::HomeInspectorSection *>()) {
            if (section->isVisible() && section->isCollapsed()) {
                section->toggle();
                more = true;
            }
        }
        testsupport::drainPostedEvents();
        opened = opened || more;
        if (!more) {
            break;
        }
    }
    return opened;
}

// A home big enough that the lists scroll at a user's window size: more lights on their own devices in the first
// room, and more classic schedules and rules, each a copy of the first with a name of its own.
void growHome(vrktest::SimulatedBridge &live, int copies)
{
    const QJsonArray resources = live.sim->resources();
    QJsonObject light;
    QJsonObject device;
    QJsonObject room;
    for (const QJsonValue &item : resources) {
        const QJsonObject resource = item.toObject();
        const QString type = resource.value(u"type"_s).toString();
        if (type == u"light"_s && light.isEmpty()) {
            light = resource;
        } else if (type == u"room"_s && room.isEmpty()) {
            room = resource;
        }
    }
    const QString owner = light.value(u"owner"_s).toObject().value(u"rid"_s).toString();
    for (const QJsonValue &item : resources) {
        if (item.toObject().value(u"id"_s).toString() == owner) {
            device = item.toObject();
        }
    }
    QJsonArray children = room.value(u"children"_s).toArray();
    for (int copy = 0; copy < copies; ++copy) {
        const QString name = u"Extra light "_s + QString::number(copy + 1);
        const QString lightID = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString deviceID = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QJsonObject newDevice = device;
        newDevice.insert(u"id"_s, deviceID);
        newDevice.remove(u"id_v1"_s);
        newDevice.insert(u"metadata"_s, QJsonObject { { u"name"_s, name }, { u"archetype"_s, u"sultan_bulb"_s } });
        newDevice.insert(u"services"_s, QJsonArray { QJsonObject { { u"rid"_s, lightID }, { u"rtype"_s, u"light"_s } } });
        QJsonObject newLight = light;
        newLight.insert(u"id"_s, lightID);
        newLight.remove(u"id_v1"_s);
        newLight.insert(u"owner"_s, QJsonObject { { u"rid"_s, deviceID }, { u"rtype"_s, u"device"_s } });
        QJsonObject metadata = newLight.value(u"metadata"_s).toObject();
        metadata.insert(u"name"_s, name);
        newLight.insert(u"metadata"_s, metadata);
        live.sim->addResource(newDevice);
        live.sim->addResource(newLight);
        children.append(QJsonObject { { u"rid"_s, deviceID }, { u"rtype"_s, u"device"_s } });
    }
    live.sim->changeResource(u"room"_s, room.value(u"id"_s).toString(), { { u"children"_s, children } });

    vantrelisk::sim::OlderInterface &older = live.sim->older();
    const QJsonObject state = older.ownState();
    for (const QString &collection : { u"schedules"_s, u"rules"_s }) {
        // Copies of every rule, so that a switch's and a sensor's pages show more of what they do.
        const QJsonObject members = state.value(collection).toObject();
        const int made = collection == u"rules"_s ? copies * 2 : copies;
        for (int copy = 0; copy < made; ++copy) {
            const QJsonObject first = (members.begin() + (copy % members.size())).value().toObject();
            QJsonObject made;
            for (const QString &key : { u"description"_s, u"command"_s, u"localtime"_s, u"conditions"_s, u"actions"_s }) {
                if (first.contains(key)) {
                    made.insert(key, first.value(key));
                }
            }
            made.insert(u"name"_s, QString(first.value(u"name"_s).toString().left(20) + u' ' + QString::number(copy + 2)));
            older.handle(u"POST"_s, { collection }, QJsonDocument(made).toJson(), live.credentials.username,
                live.sim->resources(), {});
        }
    }
}

// Answers the file dialog a click opened, as the user would, with a new file in `folder`; false when none opened.
bool answerFileDialog(const QString &folder, int answered)
{
    QFileDialog *dialog = nullptr;
    const bool opened = QTest::qWaitFor([&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *shown = qobject_cast<QFileDialog *>(window); shown && shown->isVisible()) {
                dialog = shown;
            }
        }
        return dialog != nullptr;
    });
    if (!opened) {
        return false;
    }
    dialog->setOption(QFileDialog::DontConfirmOverwrite); // its question would wait in a loop of its own
    dialog->selectFile(folder + u"/export-"_s + QString::number(answered) + u".json"_s);
    QMetaObject::invokeMethod(dialog, "accept"); // the Save button's own slot
    return true;
}

// Whether a click on the control gives it the focus and does nothing else that a press and a slide away would not
// undo: buttons (pressed and let go outside), fields and lists.
bool focusesOnClick(const QWidget &widget)
{
    if (!(widget.focusPolicy() & Qt::ClickFocus) || qobject_cast<const QScrollBar *>(&widget)) {
        return false;
    }
    return qobject_cast<const QAbstractButton *>(&widget) || qobject_cast<const QLineEdit *>(&widget)
        || qobject_cast<const QAbstractItemView *>(&widget) || qobject_cast<const QAbstractSpinBox *>(&widget)
        || qobject_cast<const QTextEdit *>(&widget) || qobject_cast<const QPlainTextEdit *>(&widget);
}

// Whether the widget's centre is shown in the window, not cut off by a scroll area's edge or hidden under another.
bool centreShown(QWidget &widget)
{
    const QPoint centre = widget.rect().center();
    if (!widget.visibleRegion().contains(centre)) {
        return false;
    }
    QWidget *window = widget.window();
    QWidget *top = window->childAt(widget.mapTo(window, centre));
    return top && (top == &widget || widget.isAncestorOf(top));
}

// Clicks the control as a user does, in a way that acts on nothing: a button pressed and let go outside it, a
// list's last shown row, a field's middle.
void clickToFocus(QWidget &control)
{
    if (qobject_cast<QAbstractButton *>(&control)) {
        QTest::mousePress(&control, Qt::LeftButton, {}, control.rect().center());
        QTest::mouseRelease(&control, Qt::LeftButton, {}, QPoint(-20, -20));
        return;
    }
    if (auto *list = qobject_cast<QAbstractItemView *>(&control)) {
        QModelIndex last;
        for (const QModelIndex &row : vrktest::selectableLeaves(*list->model())) {
            if (list->viewport()->rect().contains(list->visualRect(row).center())) {
                last = row;
            }
        }
        const QPoint at = last.isValid() ? list->visualRect(last).center() : list->viewport()->rect().center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        return;
    }
    QTest::mouseClick(&control, Qt::LeftButton, {}, control.rect().center());
}

// Scrolls everything on the page that scrolls to its end, then clicks the lowest control shown in its inspector, or
// else in what scrolls most (or on the page when nothing scrolls). Returns what took the focus, or null.
QWidget *scrollToEndAndFocus(QWidget &detail)
{
    QAbstractScrollArea *most = nullptr;
    for (QAbstractScrollArea *area : detail.findChildren<QAbstractScrollArea *>()) {
        QScrollBar *bar = area->verticalScrollBar();
        if (area->isVisible() && bar->maximum() > 0) {
            bar->setValue(bar->maximum());
            if (!most || bar->maximum() > most->verticalScrollBar()->maximum()) {
                most = area;
            }
        }
    }
    testsupport::drainPostedEvents();
    // An inspector beside a list is made again more often than anything else on its page: its control goes first.
    QWidget *within = most ? most : &detail;
    for (vantrelisk::SidePanel *panel : detail.findChildren<vantrelisk::SidePanel *>()) {
        if (panel->isVisible() && panel->isPresented()) {
            within = panel;
        }
    }
    // A list keeps its focus by its nature (its rows change under it); a control in a part made again does not, so
    // a button or field goes before a list.
    QWidget *lowest = nullptr;
    std::pair<bool, int> lowestAt { false, -1 };
    QList<QWidget *> candidates = within->findChildren<QWidget *>();
    candidates.prepend(within); // a list that scrolls most is a control of its own
    for (QWidget *widget : std::as_const(candidates)) {
        auto *list = qobject_cast<QAbstractItemView *>(widget);
        if (!widget->isVisible() || !widget->isEnabled() || !focusesOnClick(*widget)
            || !centreShown(list ? *list->viewport() : *widget)) {
            continue;
        }
        const std::pair<bool, int> at { !list, widget->mapTo(&detail, widget->rect().bottomLeft()).y() };
        if (at > lowestAt) {
            lowest = widget;
            lowestAt = at;
        }
    }
    if (!lowest) {
        return nullptr;
    }
    clickToFocus(*lowest);
    testsupport::drainPostedEvents();
    return QApplication::focusWidget();
}

bool anythingScrolls(QWidget &detail)
{
    const auto areas = detail.findChildren<QAbstractScrollArea *>();
    return std::any_of(areas.begin(), areas.end(),
        [](QAbstractScrollArea *area) { return area->isVisible() && area->verticalScrollBar()->maximum() > 0; });
}

// Where what the page shows first is too short to scroll, each of its other selectable rows in turn, as a user
// looks for one with more to read; what it chose, or empty.
QString chooseOneThatScrolls(vrktest::WindowOnBridge &app, QWidget &detail)
{
    QList<QPointer<QAbstractButton>> rows;
    for (QAbstractButton *row : detail.findChildren<QAbstractButton *>()) {
        if (row->inherits("vantrelisk::AutoSelectableRow") && row->isVisible()) {
            rows << row;
        }
    }
    for (const QPointer<QAbstractButton> &row : std::as_const(rows)) {
        if (anythingScrolls(detail)) {
            break;
        }
        if (row && row->isVisible()) {
            QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
            app.settle();
            openSections(detail);
            app.settle();
            if (anythingScrolls(detail)) {
                return u"the row "_s + row->accessibleName();
            }
        }
    }
    return {};
}

// The page's own actions that change it without leaving it: expanders and reads again.
std::vector<QAbstractButton *> pageActions(QWidget &detail)
{
    static const QRegularExpression action(u"^(Show (All|Less|More|Fewer)\\b|Refresh$|Reload$|Export\\b)"_s);
    std::vector<QAbstractButton *> actions;
    for (QAbstractButton *button : detail.findChildren<QAbstractButton *>()) {
        const QString said = button->text().isEmpty() ? button->toolTip() : button->text();
        if (button->isVisible() && button->isEnabled() && said.contains(action)) {
            actions.push_back(button);
        }
    }
    return actions;
}

}

using namespace holdstill;

// Each section's page, scrolled to its end with a control there clicked, keeps its scroll and its focus while the
// bridge reports changes of everything the home holds, the classic state is read again, everything is synced again,
// and while the user works the page's own expanders and reads.
class TestPagesHoldStill final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { vrktest::drainEvents(); }
    void everySectionHoldsStill_data();
    void everySectionHoldsStill();
};

void TestPagesHoldStill::everySectionHoldsStill_data()
{
    QTest::addColumn<AppSection>("section");
    for (const AppSection section : vantrelisk::allSections()) {
        QTest::newRow(qPrintable(vantrelisk::rawValue(section))) << section;
    }
}

void TestPagesHoldStill::everySectionHoldsStill()
{
    QFETCH(AppSection, section);
    vrktest::SimulatedBridge live;
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    growHome(live, 28);
    vrktest::WindowOnBridge app;
    // A history long enough for the API Explorer's list to scroll.
    {
        vantrelisk::SysExplorerStore seeded(app.support.filePath(vantrelisk::SysExplorerStore::fileName));
        for (int round = 0; round < 8; ++round) {
            for (vantrelisk::SysRequestDraft draft : vantrelisk::SysExplorerStore::starters()) {
                draft.id = QUuid::createUuid();
                seeded.addHistory(draft, std::nullopt);
            }
        }
    }
    QVERIFY(app.pair(live.info(), live.bridgeCredentials()));
    app.window.activateWindow();
    QApplication::setActiveWindow(&app.window);
    QVERIFY(QTest::qWaitForWindowActive(&app.window));
    pellanor::BridgeConnection &bridge = *app.model.current();
    pellanor::V1Datastore &classic = app.model.v1Stores().store(bridge.id());
    const QString page = vantrelisk::sectionTitle(section);
    QVERIFY(app.openShown(section));
    QVERIFY(QTest::qWaitFor([&] { return !classic.isLoading(); }));
    QVERIFY(app.settle());
    // Events enough for the Event Log to scroll, of a type no page follows,
    // once the page has opened the event stream.
    const std::size_t logged = bridge.eventLog().entries().size();
    QJsonArray reports;
    for (int report = 0; report < 80; ++report) {
        reports.append(QJsonObject { { u"id"_s, QString(u"walk-"_s + QString::number(report)) }, { u"type"_s, u"teapot"_s } });
    }
    live.sim->sendEvent(u"update"_s, reports);
    QVERIFY(QTest::qWaitFor([&] { return bridge.eventLog().entries().size() >= logged + 80; }));
    if (auto *events = app.window.findChild<QAbstractItemView *>(u"eventsTable"_s)) {
        QVERIFY(QTest::qWaitFor([&] { return events->model()->rowCount() >= int(logged) + 80; }));
    }
    QWidget &detail = *app.window.rootView()->splitView()->detail();
    // With the first of what the page offers chosen, so that its inspector shows and changes too.
    QStringList chose = app.chooseFirst();
    QVERIFY(app.settle());
    for (QAbstractItemView *list : detail.findChildren<QAbstractItemView *>()) {
        const std::vector<QModelIndex> rows = list->isVisible() && list->model()
            ? vrktest::selectableLeaves(*list->model())
            : std::vector<QModelIndex> {};
        if (!rows.empty() && !qobject_cast<QHeaderView *>(list)
            && list->selectionMode() != QAbstractItemView::NoSelection
            && list->viewport()->rect().contains(list->visualRect(rows.front()).center())) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(rows.front()).center());
            chose << shortName(*list) + u"'s first row"_s;
        }
    }
    QVERIFY(app.settle());
    QVERIFY(QTest::qWaitFor([&] {
        const auto panels = detail.findChildren<vantrelisk::SidePanel *>();
        return std::none_of(
            panels.begin(), panels.end(), [](const vantrelisk::SidePanel *panel) { return panel->isSliding(); });
    }));
    QVERIFY(app.settle());
    if (openSections(detail)) {
        chose << u"every section of its inspectors opened"_s;
        QVERIFY(app.settle());
    }
    if (const QString other = chooseOneThatScrolls(app, detail); !other.isEmpty()) {
        chose << other;
    }

    QStringList faults;
    Where before;
    const auto takePlace = [&] {
        const auto areasText = [&] {
            QStringList areas;
            for (QAbstractScrollArea *area : detail.findChildren<QAbstractScrollArea *>()) {
                if (area->isVisible()) {
                    areas << shortName(*area) + u' ' + QString::number(area->viewport()->height())
                            + u" high, range "_s + QString::number(area->verticalScrollBar()->maximum());
                }
            }
            return areas.join(u", "_s);
        };
        QWidget *focused = scrollToEndAndFocus(detail);
        QVERIFY2(focused && detail.isAncestorOf(focused),
            qPrintable(page + u": no control there took the focus ("_s + areasText() + u')'));
        QVERIFY(app.settle());
        before = whereIn(detail);
        // A page that did not scroll proves nothing of keeping its scroll.
        QVERIFY2(std::any_of(before.scrolls.begin(), before.scrolls.end(), [](const auto &at) { return at.second > 0; }),
            qPrintable(page + u": nothing on the page could be scrolled ("_s + areasText() + u')'));
    };
    // After each step the page must be where it was; when it is not, the user's place is taken again for the next.
    const auto check = [&](const QString &step) {
        QVERIFY2(app.settle(), qPrintable(page + u": did not come to rest after "_s + step));
        const QStringList moved = whereIn(detail).movedFrom(detail, before);
        if (!moved.isEmpty()) {
            faults << page + u", after "_s + step + u": "_s + moved.join(u"; "_s);
            takePlace();
        }
    };
    takePlace();
    if (QTest::currentTestFailed()) {
        return;
    }
    QStringList scrolled;
    for (const auto &[place, value] : before.scrolls) {
        scrolled << before.scrollNames.at(place) + u" to "_s + QString::number(value);
    }
    qInfo("%s: chose %s; scrolled %s; focused %s", qPrintable(page), qPrintable(chose.join(u", "_s)),
        qPrintable(scrolled.join(u", "_s)), qPrintable(before.focusName));

    // A switch's page opens on any press of a switch: a press of another one leads away, as a click elsewhere would.
    const auto *switchPage = detail.findChild<vantrelisk::AutoSwitchPage *>();
    const QString shownSwitch = switchPage ? QString::fromStdString(switchPage->info().id()) : QString();
    for (const std::vector<FieldChange> &change : homeChanges()) {
        std::vector<Patch> patches = patchesOf(change, live.sim->resources());
        if (!shownSwitch.isEmpty()) {
            std::erase_if(patches, [&](const Patch &patch) {
                const auto held = live.sim->resource(patch.type, patch.id);
                return patch.type == u"button"_s && held
                    && held->value(u"owner"_s).toObject().value(u"rid"_s).toString() != shownSwitch;
            });
        }
        QVERIFY2(!patches.empty(), qPrintable(change.front().type + u" is not in the home"_s));
        const QString step
            = u"a change of every "_s + change.front().type + u" ("_s + change.front().path.join(u'.') + u')';
        for (const bool forward : { true, false }) {
            for (const Patch &patch : patches) {
                QVERIFY(live.sim->changeResource(patch.type, patch.id, forward ? patch.forward : patch.back));
            }
            QVERIFY2(QTest::qWaitFor([&] {
                return std::all_of(patches.begin(), patches.end(), [&](const Patch &patch) {
                    return mirrorHolds(bridge, forward ? patch : Patch { patch.type, patch.id, patch.back, {} });
                });
            }),
                qPrintable(step + u" did not arrive"_s));
            check(forward ? step : step + u" undone"_s);
        }
    }

    // Resources that come and go: a light on a device of its own in the first room, and a copy of the first scene.
    {
        const QJsonArray resources = live.sim->resources();
        QJsonObject light;
        QJsonObject scene;
        QJsonObject room;
        for (const QJsonValue &item : resources) {
            const QJsonObject resource = item.toObject();
            const QString type = resource.value(u"type"_s).toString();
            QJsonObject &first = type == u"light"_s ? light : type == u"scene"_s ? scene : room;
            if ((type == u"light"_s || type == u"scene"_s || type == u"room"_s) && first.isEmpty()) {
                first = resource;
            }
        }
        const QString deviceID = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString lightID = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString sceneID = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QJsonObject newLight = light;
        newLight.insert(u"id"_s, lightID);
        newLight.remove(u"id_v1"_s);
        newLight.insert(u"owner"_s, QJsonObject { { u"rid"_s, deviceID }, { u"rtype"_s, u"device"_s } });
        QJsonObject lightName = newLight.value(u"metadata"_s).toObject();
        lightName.insert(u"name"_s, u"Aaa new light"_s);
        newLight.insert(u"metadata"_s, lightName);
        const QJsonObject newDevice { { u"id"_s, deviceID }, { u"type"_s, u"device"_s },
            { u"metadata"_s, QJsonObject { { u"name"_s, u"Aaa new light"_s }, { u"archetype"_s, u"sultan_bulb"_s } } },
            { u"product_data"_s, QJsonObject { { u"model_id"_s, u"LCA001"_s }, { u"product_name"_s, u"Hue color lamp"_s } } },
            { u"services"_s, QJsonArray { QJsonObject { { u"rid"_s, lightID }, { u"rtype"_s, u"light"_s } } } } };
        QJsonObject newScene = scene;
        newScene.insert(u"id"_s, sceneID);
        newScene.remove(u"id_v1"_s);
        QJsonObject sceneName = newScene.value(u"metadata"_s).toObject();
        sceneName.insert(u"name"_s, u"Aaa new scene"_s);
        newScene.insert(u"metadata"_s, sceneName);
        const QJsonArray children = room.value(u"children"_s).toArray();
        QJsonArray moreChildren = children;
        moreChildren.prepend(QJsonObject { { u"rid"_s, deviceID }, { u"rtype"_s, u"device"_s } });
        const QString roomID = room.value(u"id"_s).toString();
        const auto arrived = [&](const QString &type, const QString &id, bool there) {
            return QTest::qWaitFor([&] {
                return bridge.resource({ .rid = pellanor::toStdString(id),
                           .rtype = pellanor::ResourceType::fromRawValue(type.toStdString()) })
                    .has_value()
                    == there;
            });
        };
        QVERIFY(!live.sim->addResource(newDevice).isEmpty());
        QVERIFY(!live.sim->addResource(newLight).isEmpty());
        QVERIFY(live.sim->changeResource(u"room"_s, roomID, { { u"children"_s, moreChildren } }));
        QVERIFY(!live.sim->addResource(newScene).isEmpty());
        QVERIFY2(arrived(u"light"_s, lightID, true) && arrived(u"scene"_s, sceneID, true),
            "the light and scene added did not arrive");
        check(u"a light, its device and a scene added"_s);
        QVERIFY(live.sim->deleteResource(u"scene"_s, sceneID));
        QVERIFY(live.sim->changeResource(u"room"_s, roomID, { { u"children"_s, children } }));
        QVERIFY(live.sim->deleteResource(u"light"_s, lightID));
        QVERIFY(live.sim->deleteResource(u"device"_s, deviceID));
        QVERIFY2(arrived(u"light"_s, lightID, false) && arrived(u"scene"_s, sceneID, false),
            "the light and scene deleted did not go");
        check(u"that light, its device and the scene deleted"_s);
    }

    // The classic state changed on the bridge and read again, as Reload or a press reads it.
    vantrelisk::sim::OlderInterface &older = live.sim->older();
    const QJsonArray resources = live.sim->resources();
    const auto flipStatus = [&](const QString &collection, const QString &id, const QJsonObject &object) {
        const QString status = object.value(u"status"_s).toString() == u"enabled"_s ? u"disabled"_s : u"enabled"_s;
        older.handle(u"PUT"_s, { collection, id }, QJsonDocument(QJsonObject { { u"status"_s, status } }).toJson(),
            live.credentials.username, resources, {});
    };
    for (int round = 0; round < 2; ++round) {
        const QJsonObject state = older.ownState();
        for (const QString &collection : { u"rules"_s, u"schedules"_s }) {
            const QJsonObject members = state.value(collection).toObject();
            for (auto it = members.begin(); it != members.end(); ++it) {
                flipStatus(collection, it.key(), it->toObject());
            }
        }
        const auto read = vrktest::launch(classic.refresh());
        QVERIFY(QTest::qWaitFor([&] { return read->done; }, 15'000));
        check(round == 0 ? u"the rules and schedules turned on or off and read again"_s
                         : u"the rules and schedules turned back and read again"_s);
    }

    // A schedule and a rule made and deleted on the bridge, each read again.
    {
        const QJsonObject state = older.ownState();
        QStringList made;
        for (const QString &collection : { u"schedules"_s, u"rules"_s }) {
            const QJsonObject first = state.value(collection).toObject().begin()->toObject();
            QJsonObject body;
            for (const QString &key : { u"command"_s, u"localtime"_s, u"conditions"_s, u"actions"_s }) {
                if (first.contains(key)) {
                    body.insert(key, first.value(key));
                }
            }
            body.insert(u"name"_s, u"Aaa new one"_s);
            const QByteArray answer = older.handle(u"POST"_s, { collection }, QJsonDocument(body).toJson(),
                live.credentials.username, resources, {}).body;
            const QString id = QJsonDocument::fromJson(answer)
                                   .array()
                                   .at(0)
                                   .toObject()
                                   .value(u"success"_s)
                                   .toObject()
                                   .value(u"id"_s)
                                   .toString();
            QVERIFY2(!id.isEmpty(), answer.constData());
            made << collection << id;
        }
        for (const bool gone : { false, true }) {
            if (gone) {
                for (qsizetype at = 0; at < made.size(); at += 2) {
                    older.handle(u"DELETE"_s, { made[at], made[at + 1] }, {}, live.credentials.username, resources, {});
                }
            }
            const auto read = vrktest::launch(classic.refresh());
            QVERIFY(QTest::qWaitFor([&] { return read->done; }, 15'000));
            check(gone ? u"that schedule and rule deleted and read again"_s
                       : u"a schedule and a rule made and read again"_s);
        }
    }

    const auto synced = vrktest::launch(bridge.fullSync());
    QVERIFY(QTest::qWaitFor([&] { return synced->done; }, 15'000));
    check(u"a full sync"_s);

    // The page's own actions, each pressed with the mouse where the user finds it: the view stays, and the focus is
    // on what was pressed as long as it is there.
    QStringList pressed;
    for (int presses = 0; presses < 12; ++presses) {
        QAbstractButton *button = nullptr;
        QString name;
        for (QAbstractButton *action : pageActions(detail)) {
            // The sensor history's Export needs the history recorder, which the walk's world does not make.
            const bool unrecorded = section == AppSection::sensors && action->text().startsWith(u"Export"_s);
            if (!unrecorded && pressed.count(shortName(*action)) < 2) {
                button = action;
                name = shortName(*action);
                break;
            }
        }
        if (!button) {
            break;
        }
        {
            pressed << name;
            for (QAbstractScrollArea *area : detail.findChildren<QAbstractScrollArea *>()) {
                if (auto *scroll = qobject_cast<QScrollArea *>(area); scroll && scroll->isAncestorOf(button)) {
                    scroll->ensureWidgetVisible(button);
                }
            }
            testsupport::drainPostedEvents();
            if (!centreShown(*button)) {
                continue;
            }
            Where expected = whereIn(detail);
            const QStringList buttonPlace = vantrelisk::placePath(detail, *button);
            if (button->focusPolicy() & Qt::ClickFocus) {
                expected.focus = buttonPlace.join(u'/');
                expected.focusName = name;
            }
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            if (name.contains(u"'Export"_s)) {
                QVERIFY2(answerFileDialog(app.world.folder.path(), int(pressed.size())),
                    qPrintable(page + u": "_s + name + u" opened no file dialog"_s));
                // Back to the window the dialog was on, as the window manager hands it back.
                QVERIFY(QTest::qWaitFor([&] { return !QApplication::activeModalWidget(); }));
                app.window.activateWindow();
                QApplication::setActiveWindow(&app.window);
                QVERIFY(QTest::qWaitForWindowActive(&app.window));
            }
            QVERIFY(app.settle());
            if (app.model.selectedSection() != section) {
                QVERIFY(app.openShown(section)); // it leads to another section: no place on this page to keep
                QVERIFY(app.settle());
                continue;
            }
            Where after = whereIn(detail);
            if (!vantrelisk::widgetAtPlace(detail, buttonPlace)) {
                after.focus = expected.focus; // what was pressed went with what it did
            }
            const QStringList moved = after.movedFrom(detail, expected);
            if (!moved.isEmpty()) {
                faults << page + u", after pressing "_s + name + u": "_s + moved.join(u"; "_s);
            }
        }
    }
    qInfo("%s: pressed %s", qPrintable(page), qPrintable(pressed.join(u", "_s)));
    vrktest::saveShot(app.window, u"held-"_s + vantrelisk::rawValue(section));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

VRK_TEST_MAIN(TestPagesHoldStill)
#include "TestPagesHoldStill.moc"
