/*
 * Tests a JSON tree view from the inside out: first the helpers that turn a value into text,
 * labels, paths, links and menu entries, then the item model, then the widget with real clicks and
 * keys. Two callbacks in SysJSONTreeContext, one naming a reference and one opening it, decide
 * whether a reference appears as a link, as plain text or not at all. Expansion is kept both in
 * the view and as a flag in the model, and the two have to agree. Clicks need the tree shown and
 * exposed first, since they are aimed at row rectangles.
 */
#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "features/system/SysJSONNode.h"
#include "features/system/SysJSONTree.h"
#include "features/system/SysJSONTreeDelegate.h"
#include "features/system/SysJSONTreeModel.h"
#include "pellanor/core/Text.h"
#include "support/DrainPostedEvents.h"
#include "support/Json.h"
#include "support/Shots.h"

using namespace vrktest;

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::JSONValue;
using pellanor::ResourceRef;
using pellanor::ResourceType;

namespace
{

// Twelve members, hence the {12} in the root rows below. They cover a name in metadata, references
// alone and in an array, an escaped string, null and both kinds of empty container.
const char *const resource = "{\n"
                             "    \"type\": \"light\", \"id\": \"l1\", \"id_v1\": \"/lights/1\", \"metadata\": "
                             "{\"name\": \"Desk lamp\", \"archetype\": \"classic_bulb\"},\n"
                             "    \"owner\": {\"rid\": \"d1\", \"rtype\": \"device\"},\n"
                             "    \"on\": {\"on\": true}, \"dimming\": {\"brightness\": 42.5},\n"
                             "    \"note\": \"say \\\"hi\\\"\\nnext\", \"none\": null, \"empty\": {}, \"list\": [],\n"
                             "    \"services\": [{\"rid\": \"z1\", \"rtype\": \"zigbee_connectivity\"}, {\"rid\": "
                             "\"g1\", \"rtype\": \"grouped_light\"}]\n"
                             "}";

// Builds a context that names d1 "Hallway" and falls back to the type's display name for other
// ids. Without a vector openRef stays unset, so references can't be opened. The lambda keeps the
// pointer, so the vector has to outlive whatever uses the context.
SysJSONTreeContext namingContext(std::vector<ResourceRef> *opened = nullptr)
{
    SysJSONTreeContext context;
    context.nameForRef = [](const ResourceRef &ref) {
        return ref.rid == "d1" ? u"Hallway"_s : pellanor::toQString(ref.rtype.displayName());
    };
    if (opened) {
        context.openRef = [opened](const ResourceRef &ref) { opened->push_back(ref); };
    }
    return context;
}

// Lists the rows as a user would see them, because indexBelow() skips children of collapsed rows.
// Each level adds two spaces, so a child of the root starts with two.
QStringList shownRows(const SysJSONTree &tree)
{
    QStringList rows;
    for (QModelIndex index = tree.model()->index(0, 0); index.isValid(); index = tree.indexBelow(index)) {
        rows.append(QString(index.data(SysJSONTreeModel::DepthRole).toInt() * 2, u' ') + index.data().toString());
    }
    return rows;
}

// Looks at the direct children of parent and returns an invalid index if the key is missing. Row
// numbers follow the sorted key order, so looking up by key keeps the tests independent of it.
QModelIndex childWithKey(const QAbstractItemModel *model, const QModelIndex &parent, const QString &key)
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (index.data(SysJSONTreeModel::KeyRole).toString() == key) {
            return index;
        }
    }
    return {};
}

// The offset counts from the left edge of the row's rectangle. A row under a collapsed parent has
// an empty rectangle, so its parents have to be open.
QPoint headerPoint(SysJSONTree &tree, const QModelIndex &index, double xInHeader)
{
    const QRect rect = tree.visualRect(index);
    return QPoint(rect.left() + int(xInHeader), rect.center().y());
}

}

class TestSysJSONTree : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void numberText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("integral double") << 3.0 << u"3"_s;
        // The sign is dropped; 0 and -0 compare equal, so reading the text back still matches.
        QTest::newRow("negative zero") << -0.0 << u"0"_s;
        QTest::newRow("negative") << -42.0 << u"-42"_s;
        QTest::newRow("fraction") << 0.25 << u"0.25"_s;
        QTest::newRow("shortest round trip") << 0.1 << u"0.1"_s;
        // Integral values below 10^15 in size are written out; from 10^15 on the floating form is
        // used, even when the value is integral.
        QTest::newRow("just below 10^15") << 999999999999999.0 << u"999999999999999"_s;
        QTest::newRow("10^15 in floating form") << 1e15 << u"1e+15"_s;
        QTest::newRow("large integral") << -123456789012345680000.0 << u"-1.2345678901234568e+20"_s;
        QTest::newRow("tiny") << 1.5e-7 << u"1.5e-07"_s;
        // Sixteen digits are needed here; fifteen would read back as 2e+15.
        QTest::newRow("integral above 10^15 in floating form") << 2000000000000002.0 << u"2.000000000000002e+15"_s;
    }

    void numberText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(SysJSONNode::numberText(value), text);
        // QCOMPARE allows doubles a small relative difference, so the exact text above is what
        // pins the last digits; this line checks that the text is valid JSON for the value.
        QCOMPARE(JSONValue::parse(pellanor::toStdString(text))->doubleValue(), value);
    }

    void scalarsAndSummaries()
    {
        using S = SysJSONNode::Scalar;
        // The string is shown with outer quotes but its escapes resolved, so this is text for
        // reading, not JSON that could be parsed again.
        QCOMPARE(SysJSONNode::scalar(json("\"a \\\"q\\\"\\nb\\\\\"")), (S { u"\"a \"q\"\nb\\\""_s, Theme::red }));
        QCOMPARE(SysJSONNode::scalar(json("-1.5")), (S { u"-1.5"_s, Theme::blue }));
        QCOMPARE(SysJSONNode::scalar(json("false")), (S { u"false"_s, Theme::orange }));
        QCOMPARE(SysJSONNode::scalar(json("null")), (S { u"null"_s, Theme::secondaryLabel }));
        QVERIFY(!SysJSONNode::scalar(json("[]")));
        QCOMPARE(SysJSONNode::summary(json("[1, 2, 3]")), u"[3]"_s);
        QCOMPARE(SysJSONNode::summary(json("[]")), u"[]"_s);
        QCOMPARE(SysJSONNode::summary(json(R"({"a": 1, "b": 2})")), u"{2}"_s);
        QCOMPARE(SysJSONNode::summary(json("{}")), u"{}"_s);
        QCOMPARE(SysJSONNode::summary(json("1")), QString());
    }

    // Six known keys come first in a fixed order: id, type, id_v1, owner, metadata, name. The rest
    // follow in byte order, which puts capitals before small letters, b before b_a and the
    // accented letter after zeta. Case matters, so Name isn't moved to the front.
    void keyOrder()
    {
        const auto keys = SysJSONNode::keyOrder(*json(
            "{\"name\": 1, \"zeta\": 2, \"id\": 3, \"Alpha\": 4, \"type\": 5, \"metadata\": 6, \"b_a\": 7, \"b\": 8,\n"
            "                     \"\\u00e9\": 9, \"owner\": 10, \"id_v1\": 11, \"Name\": 12}")
                                                     .asObject());
        QCOMPARE(keys,
            (std::vector<std::string> {
                "id", "type", "id_v1", "owner", "metadata", "name", "Alpha", "Name", "b", "b_a", "zeta", "\u00e9" }));
    }

    void childrenLabelsAndPaths()
    {
        const JSONValue root = json(R"({"lights": [{"rid": "a"}, 2], "a.b": {"c": true}})");
        const auto top = SysJSONNode::children(root, {});
        // Children come in key order, so a.b precedes lights although the text has them the other
        // way round.
        QCOMPARE(top.size(), 2u);
        QCOMPARE(top[0].label, u"a.b"_s);
        QCOMPARE(top[0].path, u"a.b"_s);
        QCOMPARE(top[1].path, u"lights"_s);
        const auto lights = SysJSONNode::children(*top[1].value, top[1].path);
        QCOMPARE(lights[0].label, u"0"_s);
        QCOMPARE(lights[1].path, u"lights.1"_s);
        QCOMPARE(SysJSONNode::children(*lights[0].value, lights[0].path)[0].path, u"lights.0.rid"_s);
        QCOMPARE(SysJSONNode::children(*top[0].value, top[0].path)[0].path, u"a.b.c"_s); // dots not escaped
        QVERIFY(SysJSONNode::children(json("1"), {}).empty());
    }

    void preview_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("naming");
        QTest::addColumn<QString>("expected"); // null: no preview
        QTest::newRow("no type") << uR"({"id": "x"})"_s << true << QString();
        QTest::newRow("type not a string") << uR"({"type": 1, "name": "n"})"_s << true << QString();
        // Three names are on offer: metadata.name, the plain name N, and Hallway from the caller
        // for d1. The metadata one is taken.
        QTest::newRow("metadata name wins")
            << uR"({"type": "light", "id": "d1", "name": "N", "metadata": {"name": "Desk lamp"}})"_s << true
            << u"light \u201CDesk lamp\u201D"_s;
        QTest::newRow("plain name") << uR"({"type": "room", "name": "N", "metadata": {"name": 3}})"_s << false
                                    << u"room \u201CN\u201D"_s;
        QTest::newRow("name from the caller")
            << uR"({"type": "device", "id": "d1"})"_s << true << u"device \u201CHallway\u201D"_s;
        // The caller's answer equals the type's display name, which adds nothing, so the preview
        // is the bare type without quotes.
        QTest::newRow("caller returns the type's name") << uR"({"type": "light", "id": "x"})"_s << true << u"light"_s;
        QTest::newRow("type text verbatim")
            << uR"({"type": "grouped_light", "id": "x"})"_s << true << u"grouped_light"_s;
        QTest::newRow("no caller") << uR"({"type": "device", "id": "d1"})"_s << false << u"device"_s;
        QTest::newRow("id not a string") << uR"({"type": "device", "id": 1})"_s << true << u"device"_s;
    }

    void preview()
    {
        QFETCH(QString, text);
        QFETCH(bool, naming);
        QFETCH(QString, expected);
        const auto result
            = SysJSONNode::preview(json(pellanor::toStdString(text)), naming ? namingContext() : SysJSONTreeContext {});
        // A null and an empty QString compare equal, so this can't tell a missing preview from an
        // empty one; the next line does.
        QCOMPARE(result.value_or(QString()), expected);
        QCOMPARE(result.has_value(), !expected.isNull());
    }

    // With an opener a reference is a link that carries an "Open type/id" text; with a name alone
    // it's plain text behind an arrow; with neither there's no result. If the opener comes without
    // a naming callback, the type's display name is the title.
    void refLinkFollowsTheContext()
    {
        const ResourceRef ref { .rid = "g1", .rtype = ResourceType::groupedLight };
        using L = SysJSONNode::RefLink;
        std::vector<ResourceRef> opened;
        SysJSONTreeContext openOnly;
        openOnly.openRef = [](const ResourceRef &) {};
        QCOMPARE(SysJSONNode::refLink(ref, namingContext(&opened)),
            (L { L::Kind::link, u"Grouped Light"_s, u"Open grouped_light/g1"_s }));
        QCOMPARE(
            SysJSONNode::refLink(ref, openOnly), (L { L::Kind::link, u"Grouped Light"_s, u"Open grouped_light/g1"_s }));
        QCOMPARE(SysJSONNode::refLink({ .rid = "d1", .rtype = ResourceType::device }, namingContext()),
            (L { L::Kind::text, u"\u2192 Hallway"_s, {} }));
        QVERIFY(!SysJSONNode::refLink(ref, {}));
    }

    void menuEntries()
    {
        using M = SysJSONNode::MenuEntry;
        std::vector<ResourceRef> opened;
        const JSONValue reference = json(R"({"rid": "g1", "rtype": "grouped_light", "type": "x"})");
        // With an empty path there's nothing to copy as a path, so that entry is left out. Copy
        // Value gives a string without quotes and escapes, the compact entry gives its JSON form.
        QCOMPARE(SysJSONNode::menu(json("\"a \\\"b\\\"\""), {}, {}),
            (std::vector<M> { { M::Action::copy, u"Copy Value"_s, u"a \"b\""_s },
                { M::Action::copy, u"Copy as Compact JSON"_s, u"\"a \\\"b\\\"\""_s } }));
        // The divider and the open entry come as a pair, and just when the context can open
        // references.
        QCOMPARE(SysJSONNode::menu(reference, u"services.1"_s, namingContext(&opened)),
            (std::vector<M> {
                { M::Action::copy, u"Copy Value"_s,
                    u"{\n  \"rid\" : \"g1\",\n  \"rtype\" : \"grouped_light\",\n  \"type\" : \"x\"\n}"_s },
                { M::Action::copy, u"Copy Path (services.1)"_s, u"services.1"_s },
                { M::Action::copy, u"Copy as Compact JSON"_s,
                    u"{\"rid\":\"g1\",\"rtype\":\"grouped_light\",\"type\":\"x\"}"_s },
                { M::Action::divider, {}, {} },
                { M::Action::open, u"Open Grouped Light"_s, {} },
            }));
        QCOMPARE(SysJSONNode::menu(reference, u"x"_s, namingContext()).size(), 3u); // no opener: no divider
    }

    void modelPassesTheTester()
    {
        SysJSONTreeModel model;
        // The tester listens to the model's signals, so it's attached before the first change and
        // checks the ones that follow.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setContext(namingContext());
        model.setValue(json(resource));
        model.setValue(json("[1, [2, [3]], {}]"));
        model.setValue(json("7"));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    }

    void expansionStartsFromTheDepth()
    {
        SysJSONTreeContext closed;
        // expandDepth counts the levels that start open: 0 shows the root row alone, the default
        // opens the root, and 3 opens root, a and b but leaves c closed.
        closed.expandDepth = 0;
        SysJSONTree collapsed(json(resource), closed, true);
        QCOMPARE(shownRows(collapsed), QStringList { u"{12} light \u201CDesk lamp\u201D"_s });

        SysJSONTree rootOpen(json(resource), namingContext(), true);
        QCOMPARE(shownRows(rootOpen),
            (QStringList {
                u"{12} light \u201CDesk lamp\u201D"_s,
                u"  id: \"l1\""_s,
                u"  type: \"light\""_s,
                u"  id_v1: \"/lights/1\""_s,
                u"  owner: {2} \u2192 Hallway"_s,
                u"  metadata: {2}"_s,
                u"  dimming: {1}"_s,
                u"  empty: {}"_s,
                u"  list: []"_s,
                u"  none: null"_s,
                u"  note: \"say \"hi\"\nnext\""_s,
                u"  on: {1}"_s,
                u"  services: [2]"_s,
            }));

        SysJSONTreeContext deep;
        deep.expandDepth = 3;
        SysJSONTree open(json(R"({"a": {"b": {"c": {"d": 1}}}})"), deep, true);
        QCOMPARE(shownRows(open), (QStringList { u"{1}"_s, u"  a: {1}"_s, u"    b: {1}"_s, u"      c: {1}"_s }));

        SysJSONTree scalarRoot(json("\"x\""), {}, true);
        QCOMPARE(shownRows(scalarRoot), QStringList { u"\"x\""_s });
        QCOMPARE(scalarRoot.treeModel()->menu(scalarRoot.model()->index(0, 0)).size(), 2u); // no Copy Path
    }

    void clicksOnTheHeaderToggle()
    {
        SysJSONTree tree(json(resource), {}, true);
        tree.resize(500, 400);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        const QModelIndex root = tree.model()->index(0, 0);
        const QModelIndex metadata = childWithKey(tree.model(), root, u"metadata"_s);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, headerPoint(tree, metadata, 6)); // the chevron
        QVERIFY(tree.isExpanded(metadata));
        // The view and the model hold this state separately, so both are asked.
        QCOMPARE(tree.treeModel()->isExpanded(metadata), true);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, headerPoint(tree, metadata, 60)); // the summary
        QVERIFY(!tree.isExpanded(metadata));
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, headerPoint(tree, metadata, 400)); // past the header
        QVERIFY(!tree.isExpanded(metadata));

        // An empty container turns its chevron and shows nothing below.
        const QModelIndex empty = childWithKey(tree.model(), root, u"empty"_s);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, headerPoint(tree, empty, 6));
        QCOMPARE(tree.treeModel()->isExpanded(empty), true);
        QCOMPARE(tree.indexBelow(empty), childWithKey(tree.model(), root, u"list"_s));

        // Keyboard: right opens, left closes.
        tree.setCurrentIndex(metadata);
        QTest::keyClick(tree.viewport(), Qt::Key_Right);
        QVERIFY(tree.isExpanded(metadata));
        QTest::keyClick(tree.viewport(), Qt::Key_Left);
        QVERIFY(!tree.isExpanded(metadata));
    }

    void scalarTextCanBeSelected()
    {
        SysJSONTree tree(json(resource), {}, true);
        tree.resize(500, 400);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        const QModelIndex id = childWithKey(tree.model(), tree.model()->index(0, 0), u"id"_s);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, headerPoint(tree, id, 40)); // a double click's first
        QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, headerPoint(tree, id, 40));
        auto *field = tree.findChild<QLineEdit *>(u"valueField"_s);
        QVERIFY(field);
        QVERIFY(field->isReadOnly());
        QCOMPARE(field->selectedText(), u"\"l1\""_s);
    }

    void collapsingForgetsTheFlagsBelow()
    {
        SysJSONTree tree(json(R"({"a": {"b": {"c": 1}}})"), {}, true);
        SysJSONTreeModel *model = tree.treeModel();
        const QModelIndex root = model->index(0, 0);
        // These indexes are used across several toggles, so toggling must not reset the model.
        const QModelIndex a = model->index(0, 0, root);
        const QModelIndex b = model->index(0, 0, a);
        tree.toggle(a);
        tree.toggle(b);
        QCOMPARE(shownRows(tree).size(), 4);
        tree.toggle(root);
        QCOMPARE(shownRows(tree), QStringList { u"{1}"_s });
        tree.toggle(root);
        QCOMPARE(shownRows(tree), (QStringList { u"{1}"_s, u"  a: {1}"_s })); // a starts collapsed again
        // b is hidden at this point, so the rows can't show its state; the flag itself is asked.
        QVERIFY(!model->isExpanded(b));
    }

    void newValueKeepsTheUsersExpansion()
    {
        SysJSONTree tree(json(R"({"a": {"x": 1}, "b": {"y": 2}, "list": [{"k": 1}]})"), {}, true);
        SysJSONTreeModel *model = tree.treeModel();
        const QModelIndex root = model->index(0, 0);
        tree.toggle(childWithKey(model, root, u"a"_s));
        const QModelIndex list = childWithKey(model, root, u"list"_s);
        tree.toggle(list);
        tree.toggle(model->index(0, 0, list));
        // Expansion is carried over by place in the tree: a, list and list.0 stay open although
        // their contents differ, while the new c and list.1 start closed. Indexes taken before
        // this call aren't used again, since the rows behind them may be gone.
        tree.setValue(json(R"({"a": {"x": 5, "z": 6}, "c": {"w": 0}, "list": [{"k": 2}, {"k": 3}]})"));
        QCOMPARE(shownRows(tree),
            (QStringList { u"{3}"_s, u"  a: {2}"_s, u"    x: 5"_s, u"    z: 6"_s, u"  c: {1}"_s, u"  list: [2]"_s,
                u"    0: {1}"_s, u"      k: 2"_s, u"    1: {1}"_s }));
    }

    void linksOpenAndExplain()
    {
        std::vector<ResourceRef> opened;
        SysJSONTree tree(json(resource), namingContext(&opened), true);
        tree.resize(500, 400);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        const QModelIndex owner = childWithKey(tree.model(), tree.model()->index(0, 0), u"owner"_s);
        QStyleOptionViewItem option;
        option.font = tree.font();
        // The layout depends on the font and rectangle, so both are copied from the tree; the
        // link's position then matches what the view drew.
        option.rect = tree.visualRect(owner);
        const auto *delegate = qobject_cast<SysJSONTreeDelegate *>(tree.itemDelegate());
        const SysJSONTreeDelegate::Layout parts = delegate->layout(option, owner);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, parts.extra.center().toPoint());
        QCOMPARE(opened, (std::vector<ResourceRef> { { .rid = "d1", .rtype = ResourceType::device } }));
        QVERIFY(!tree.isExpanded(owner)); // the link does not toggle

        QMenu *menu = tree.makeMenu(owner, &tree);
        QStringList titles;
        for (QAction *action : menu->actions()) {
            titles.append(action->isSeparator() ? u"---"_s : action->text());
        }
        // The last entry says Device although the context names d1 Hallway: menu titles go by
        // type, not by name.
        QCOMPARE(titles,
            (QStringList {
                u"Copy Value"_s, u"Copy Path (owner)"_s, u"Copy as Compact JSON"_s, u"---"_s, u"Open Device"_s }));
        menu->actions().at(2)->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"{\"rid\":\"d1\",\"rtype\":\"device\"}"_s);
        menu->actions().at(4)->trigger();
        QCOMPARE(opened.size(), 2u);
        delete menu;
    }

    void callerExceptionsStayInside()
    {
        SysJSONTreeContext context;
        context.nameForRef = [](const ResourceRef &) -> QString { throw std::runtime_error("gone"); };
        context.openRef = [](const ResourceRef &) { throw std::runtime_error("gone"); };
        SysJSONTree tree(json(resource), context, true);
        const QModelIndex owner = childWithKey(tree.model(), tree.model()->index(0, 0), u"owner"_s);
        // When naming throws, the type's display name takes its place. No arrow is shown, since an
        // opener is set and the reference is a link.
        QCOMPARE(owner.data().toString(), u"owner: {2} Device"_s);
        QMenu *menu = tree.makeMenu(owner, &tree);
        // The last entry is the open action, which leads to the throwing opener; the exception
        // must not reach Qt, which doesn't support exceptions passing through its event and signal
        // code.
        menu->actions().last()->trigger();
        delete menu;
        // Draws the tree into a pixmap, so painting runs with the throwing callbacks as well.
        tree.grab();
    }

    void embeddedTreeGrowsWithItsRows()
    {
        // With false as the last argument the tree has no vertical scroll bar, so sizeHint() has
        // to grow when rows open or they would be cut off.
        SysJSONTree tree(json(resource), {}, false);
        const int collapsed = tree.sizeHint().height();
        const QModelIndex services = childWithKey(tree.model(), tree.model()->index(0, 0), u"services"_s);
        tree.toggle(services);
        QVERIFY(tree.sizeHint().height() > collapsed);
        QCOMPARE(tree.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    void rendersReadably()
    {
        std::vector<ResourceRef> opened;
        SysJSONTreeContext context = namingContext(&opened);
        context.expandDepth = 2;
        SysJSONTree tree(json(resource), context, true);
        tree.resize(460, 420);
        // A depth of 2 already opens the containers directly under the root, so this toggle closes
        // services.
        tree.toggle(childWithKey(tree.model(), tree.model()->index(0, 0), u"services"_s));
        saveShot(tree, u"json-tree"_s);
        SysJSONTree plain(json(resource), {}, false);
        plain.resize(plain.sizeHint());
        saveShot(plain, u"json-tree-embedded"_s);
    }
};

VRK_TEST_MAIN(TestSysJSONTree)
#include "TestSysJSONTree.moc"
