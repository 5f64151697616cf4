#include <map>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include "WindowOnBridge.h"
#include "bridge-sim/OlderInterface.h"
#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Datastore.h"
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

// Where the user is on the page: each scrolled list's or page's scroll, and the focused control, by their places.
struct Where
{
    std::map<QString, int> scrolls; // by place: the vertical scroll of what can scroll
    std::map<QString, QString> scrollNames;
    std::map<QString, int> ranges; // how far each could scroll, for the message
    QString focus; // the place of the focused control; empty when the focus is outside the page
    QString focusName;

    QStringList movedFrom(const Where &before) const
    {
        QStringList moved;
        for (const auto &[place, value] : before.scrolls) {
            const auto now = scrolls.find(place);
            if (now == scrolls.end()) {
                moved << before.scrollNames.at(place) + u" scrolled to "_s + QString::number(value) + u" is gone"_s;
            } else if (now->second != std::min(value, ranges.at(place))) { // content that shrank takes the end along
                moved << before.scrollNames.at(place) + u" scrolled from "_s + QString::number(value) + u" of "_s
                        + QString::number(before.ranges.at(place)) + u" to "_s + QString::number(now->second)
                        + u" of "_s + QString::number(ranges.at(place));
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
    for (QWidget *widget : within->findChildren<QWidget *>()) {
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

// The page's own actions that change it without leaving it: expanders and reads again.
std::vector<QAbstractButton *> pageActions(QWidget &detail)
{
    static const QRegularExpression action(u"^(Show (All|Less|More|Fewer)\\b|Refresh$|Reload$)"_s);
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
    vrktest::WindowOnBridge app;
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

    QStringList faults;
    Where before;
    const auto takePlace = [&] {
        QWidget *focused = scrollToEndAndFocus(detail);
        QVERIFY2(focused && detail.isAncestorOf(focused), qPrintable(page + u": no control there took the focus"_s));
        QVERIFY(app.settle());
        before = whereIn(detail);
    };
    // After each step the page must be where it was; when it is not, the user's place is taken again for the next.
    const auto check = [&](const QString &step) {
        QVERIFY2(app.settle(), qPrintable(page + u": did not come to rest after "_s + step));
        const QStringList moved = whereIn(detail).movedFrom(before);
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

    for (const std::vector<FieldChange> &change : homeChanges()) {
        const std::vector<Patch> patches = patchesOf(change, live.sim->resources());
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
            if (pressed.count(shortName(*action)) < 2) {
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
            const QStringList moved = after.movedFrom(expected);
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
