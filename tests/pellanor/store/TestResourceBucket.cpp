#include <algorithm>
#include <map>
#include <set>

#include <QSignalSpy>
#include <QTest>

#include "support/Json.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/Light.h"
#include "pellanor/store/ResourceBucket.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using namespace Qt::StringLiterals;

namespace
{

JSONValue lightJSON(const std::string &id, const std::string &name)
{
    return JSONValue::object({
        { "id", id },
        { "type", "light" },
        { "owner", JSONValue::object({ { "rid", "dev-" + id }, { "rtype", "device" } }) },
        { "metadata", JSONValue::object({ { "name", name } }) },
    });
}

// Hall, Desk and Attic as a, b and c, upserted one by one.
void addThreeLights(ResourceBucket &bucket)
{
    bucket.upsert("a", lightJSON("a", "Hall"));
    bucket.upsert("b", lightJSON("b", "Desk"));
    bucket.upsert("c", lightJSON("c", "Attic"));
}
}

class TestResourceBucket final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void decodedRecordIsCachedUntilItsIdChanges();
    void undecodableAndAbsentIdsGiveNothing();
    void oneCacheSlotPerId();
    void changesRaiseRevisionAndNotify_data();
    void changesRaiseRevisionAndNotify();
    void mergeStartsFromEmptyAndLetsNonObjectsReplace();
    void memoIsKeptPerRevisionAndType();
    void allIsInIdOrderAndMemoised();
    void allAndDecodedShareOneRecordPerId();
    void arrangedListsHandedOutStayWhole();
    void arrangedListFollowsEveryChange_data();
    void arrangedListFollowsEveryChange();
    void arrangedListHeldStaysWholeWhenCachesLetItGo_data();
    void arrangedListHeldStaysWholeWhenCachesLetItGo();
    void followedValueFollowsEveryChange_data() { arrangedListFollowsEveryChange_data(); }
    void followedValueFollowsEveryChange();
    void stampMovesWithEveryChangeOfItsId_data();
    void stampMovesWithEveryChangeOfItsId();
    void signalsComeAfterTheWholeChange();
    void idsAreFoundAfterRemoveReAddAndReplacement();
    void firstSyncKeepsIdOrderAndTheLaterOfTwo();
    void firstSyncDigestsOutliveTheFirstChange_data();
    void firstSyncDigestsOutliveTheFirstChange();
};

void TestResourceBucket::decodedRecordIsCachedUntilItsIdChanges()
{
    ResourceBucket bucket(ResourceType::light);
    bucket.upsert("b", lightJSON("b", "Desk"));
    bucket.upsert("a", lightJSON("a", "Hall"));

    const auto first = bucket.decoded<Light>("b");
    QVERIFY(first);
    QCOMPARE(first->name(), std::string("Desk"));
    QCOMPARE(bucket.decoded<Light>("b").get(), first.get());

    bucket.upsert("a", lightJSON("a", "Hall 2")); // another id: "b" stays cached
    QCOMPARE(bucket.decoded<Light>("b").get(), first.get());

    bucket.merge("b", JSONValue::object({ { "metadata", JSONValue::object({ { "name", "Desk lamp" } }) } }));
    const auto second = bucket.decoded<Light>("b");
    QVERIFY(second.get() != first.get());
    QCOMPARE(second->name(), std::string("Desk lamp"));
    QCOMPARE(first->name(), std::string("Desk")); // a record handed out is a value
}

void TestResourceBucket::undecodableAndAbsentIdsGiveNothing()
{
    ResourceBucket bucket(ResourceType::light);
    bucket.upsert("a", lightJSON("a", "Hall"));
    bucket.upsert("broken", JSONValue::object({ { "id", "broken" }, { "on", JSONValue::object({ { "on", true } }) } }));

    QVERIFY(!bucket.decoded<Light>("missing"));
    QVERIFY(!bucket.decoded<Light>("broken"));
    QVERIFY(!bucket.decoded<Light>("broken")); // tried again, still nothing
    const auto all = bucket.all<Light>();
    QCOMPARE(all->size(), std::size_t(1));
    QCOMPARE(all->front().id, std::string("a"));
    QCOMPARE(bucket.count(), std::size_t(2));
}

void TestResourceBucket::oneCacheSlotPerId()
{
    // An object that fits two record types: a group, and (having an owner) a light.
    ResourceBucket bucket(ResourceType::room);
    bucket.upsert("r",
        JSONValue::object({ { "id", "r" }, { "type", "room" }, { "children", JSONValue::array({}) },
            { "owner", JSONValue::object({ { "rid", "x" }, { "rtype", "device" } }) } }));
    const auto group = bucket.decoded<HueGroup>("r");
    QVERIFY(group);
    QCOMPARE(bucket.decoded<HueGroup>("r").get(), group.get());
    QVERIFY(bucket.decoded<Light>("r")); // takes the id's only slot
    const auto again = bucket.decoded<HueGroup>("r");
    QVERIFY(again);
    QVERIFY(again.get() != group.get());
}

void TestResourceBucket::changesRaiseRevisionAndNotify_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("rawSignals");
    QTest::newRow("upsert") << u"upsert"_s << 1;
    QTest::newRow("merge") << u"merge"_s << 1;
    QTest::newRow("remove present") << u"remove"_s << 1;
    QTest::newRow("remove absent") << u"removeAbsent"_s << 1;
    QTest::newRow("replaceAll differing") << u"replaceAll"_s << 1;
    QTest::newRow("replaceAll equal") << u"replaceAllEqual"_s << 0;
}

void TestResourceBucket::changesRaiseRevisionAndNotify()
{
    QFETCH(QString, change);
    QFETCH(int, rawSignals);
    ResourceBucket bucket(ResourceType::light);
    bucket.upsert("a", lightJSON("a", "Hall"));
    const auto memoBefore = bucket.all<Light>();
    QSignalSpy raw(&bucket, &ResourceBucket::rawChanged);
    QSignalSpy revision(&bucket, &ResourceBucket::revisionChanged);
    const std::int64_t before = bucket.revision();

    if (change == u"upsert") {
        bucket.upsert("b", lightJSON("b", "Desk"));
    } else if (change == u"merge") {
        bucket.merge("a", JSONValue::object({ { "on", JSONValue::object({ { "on", true } }) } }));
    } else if (change == u"remove") {
        bucket.remove("a");
    } else if (change == u"removeAbsent") {
        bucket.remove("zz");
    } else if (change == u"replaceAll") {
        bucket.replaceAll({ { "c", lightJSON("c", "Porch") } });
    } else {
        bucket.replaceAll({ { "a", lightJSON("a", "Hall") } });
    }

    QCOMPARE(bucket.revision(), before + 1);
    QCOMPARE(revision.count(), 1);
    QCOMPARE(raw.count(), rawSignals);
    QVERIFY(bucket.all<Light>().get() != memoBefore.get()); // every change makes memos stale
}

void TestResourceBucket::mergeStartsFromEmptyAndLetsNonObjectsReplace()
{
    ResourceBucket bucket(ResourceType::light);
    const JSONValue patch = JSONValue::object({ { "on", JSONValue::object({ { "on", true } }) } });
    bucket.merge("new", patch);
    QCOMPARE(*bucket.find("new"), patch);

    bucket.merge("new", JSONValue::object({ { "on", JSONValue::object({ { "x", 1 } }) }, { "dimming", 5 } }));
    QCOMPARE(*bucket.find("new"),
        JSONValue::object({ { "on", JSONValue::object({ { "on", true }, { "x", 1 } }) }, { "dimming", 5 } }));

    bucket.merge("new", JSONValue::array({ 1, 2 }));
    QCOMPARE(*bucket.find("new"), JSONValue::array({ 1, 2 }));
}

void TestResourceBucket::memoIsKeptPerRevisionAndType()
{
    ResourceBucket bucket(ResourceType::light);
    int computed = 0;
    const auto count = [&] {
        ++computed;
        return int(bucket.count());
    };
    QCOMPARE(*bucket.memo<int>("size", count), 0);
    QCOMPARE(*bucket.memo<int>("size", count), 0);
    QCOMPARE(computed, 1);

    // The same tag under another type is another value.
    QCOMPARE(*bucket.memo<std::string>("size", [] { return std::string("text"); }), std::string("text"));
    QCOMPARE(*bucket.memo<int>("size", count), 0);
    QCOMPARE(computed, 1);

    bucket.upsert("a", lightJSON("a", "Hall"));
    QCOMPARE(*bucket.memo<int>("size", count), 1);
    QCOMPARE(computed, 2);
    bucket.remove("nothing");
    QCOMPARE(*bucket.memo<int>("size", count), 1);
    QCOMPARE(computed, 3);
}

void TestResourceBucket::allIsInIdOrderAndMemoised()
{
    ResourceBucket bucket(ResourceType::light);
    const auto empty = bucket.all<Light>();
    QVERIFY(empty->empty());
    QCOMPARE(bucket.all<Light>().get(), empty.get());

    bucket.upsert("c", lightJSON("c", "One"));
    bucket.upsert("a", lightJSON("a", "Two"));
    bucket.upsert("B", lightJSON("B", "Three"));
    const auto all = bucket.all<Light>();
    QStringList ids;
    for (const Light &light : *all) {
        ids << QString::fromStdString(light.id);
    }
    QCOMPARE(ids, QStringList({ u"B"_s, u"a"_s, u"c"_s })); // byte order
    QCOMPARE(bucket.ids(), (std::vector<std::string> { "B", "a", "c" }));
    QCOMPARE(bucket.all<Light>().get(), all.get());
}

void TestResourceBucket::allAndDecodedShareOneRecordPerId()
{
    ResourceBucket bucket(ResourceType::light);
    bucket.upsert("a", lightJSON("a", "Hall"));
    bucket.upsert("b", lightJSON("b", "Desk"));
    const std::shared_ptr<const Light> cachedBefore = bucket.decoded<Light>("a");
    const auto all = bucket.all<Light>();
    QCOMPARE(bucket.decoded<Light>("a").get(), &(*all)[0]);
    QCOMPARE(bucket.decoded<Light>("b").get(), &(*all)[1]);
    QCOMPARE(cachedBefore->name(), std::string("Hall")); // an earlier caller keeps what it was given

    bucket.merge("a", JSONValue::object({ { "metadata", JSONValue::object({ { "name", "Porch" } }) } }));
    QCOMPARE(bucket.decoded<Light>("a")->name(), std::string("Porch"));
    QCOMPARE((*all)[0].name(), std::string("Hall")); // a list handed out never changes
    QCOMPARE(bucket.decoded<Light>("b").get(), &(*all)[1]);
    const auto after = bucket.all<Light>();
    QCOMPARE((*after)[0].name(), std::string("Porch"));
    QCOMPARE(bucket.decoded<Light>("a").get(), &(*after)[0]);
}

// A new arrangement takes the records of the one it replaces when nothing outside the bucket holds that one; a
// list or a record a caller was given stays whole.
void TestResourceBucket::arrangedListsHandedOutStayWhole()
{
    ResourceBucket bucket(ResourceType::light);
    addThreeLights(bucket);
    const auto byName = [](std::vector<Light> lights) {
        std::sort(lights.begin(), lights.end(), [](const Light &x, const Light &y) { return x.name() < y.name(); });
        return lights;
    };
    const auto names = [](const SharedList<Light> &list) {
        QStringList shown;
        for (const Light &light : *list) {
            shown << QString::fromStdString(light.name() + "/" + light.id);
        }
        return shown;
    };
    const auto rename = [&bucket](const std::string &id, const std::string &name) {
        bucket.merge(id, JSONValue::object({ { "metadata", JSONValue::object({ { "name", name } }) } }));
    };

    const SharedList<Light> first = bucket.arranged<Light>("byName", byName);
    QCOMPARE(names(first), QStringList({ u"Attic/c"_s, u"Desk/b"_s, u"Hall/a"_s }));
    rename("a", "Porch");
    SharedList<Light> second = bucket.arranged<Light>("byName", byName);
    QCOMPARE(names(first), QStringList({ u"Attic/c"_s, u"Desk/b"_s, u"Hall/a"_s })); // held: copied from
    QCOMPARE(names(second), QStringList({ u"Attic/c"_s, u"Desk/b"_s, u"Porch/a"_s }));

    const std::shared_ptr<const Light> desk = bucket.decoded<Light>("b");
    QCOMPARE(desk.get(), &(*second)[1]);
    second.reset(); // only a record of it is held now
    rename("c", "Cellar");
    SharedList<Light> third = bucket.arranged<Light>("byName", byName);
    QCOMPARE(desk->name(), std::string("Desk"));
    QCOMPARE(names(third), QStringList({ u"Cellar/c"_s, u"Desk/b"_s, u"Porch/a"_s }));

    // Nothing outside holds the third: the fourth takes its records, and the caches point into the fourth.
    third.reset();
    rename("a", "Bath");
    const SharedList<Light> fourth = bucket.arranged<Light>("byName", byName);
    QCOMPARE(names(fourth), QStringList({ u"Bath/a"_s, u"Cellar/c"_s, u"Desk/b"_s }));
    for (const Light &light : *fourth) {
        QCOMPARE(bucket.decoded<Light>(light.id).get(), &light);
    }
    QCOMPARE(bucket.arranged<Light>("byName", byName).get(), fourth.get());
}

namespace
{

using Change = void (*)(ResourceBucket &);

void switchOn(ResourceBucket &bucket, const std::string &id)
{
    bucket.merge(id, JSONValue::object({ { "on", JSONValue::object({ { "on", true } }) } }));
}

std::vector<Light> byName(std::vector<Light> lights)
{
    std::stable_sort(
        lights.begin(), lights.end(), [](const Light &x, const Light &y) { return x.name() < y.name(); });
    return lights;
}

bool sameName(const Light &before, const Light &after)
{
    return before.name() == after.name();
}

}

Q_DECLARE_METATYPE(Change)

void TestResourceBucket::arrangedListFollowsEveryChange_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("inPlace"); // the last list is the new one, its records changed where they stand
    QTest::addColumn<bool>("followed"); // a follower is brought up to date rather than made afresh
    const auto row = [](const char *name, Change change, bool inPlace, bool followed = true) {
        QTest::newRow(name) << change << inPlace << followed;
    };
    row("merge keeping the name", [](ResourceBucket &b) { switchOn(b, "b"); }, true);
    row("two merges", [](ResourceBucket &b) { switchOn(b, "a"), switchOn(b, "c"); }, true);
    row("merge, then the same id renamed", [](ResourceBucket &b) {
        switchOn(b, "a");
        b.merge("a", JSONValue::object({ { "metadata", JSONValue::object({ { "name", "Zoo" } }) } }));
    }, false);
    row("upsert keeping the name", [](ResourceBucket &b) { b.upsert("c", lightJSON("c", "Attic")); }, true);
    row("upsert renaming", [](ResourceBucket &b) { b.upsert("c", lightJSON("c", "Zoo")); }, false);
    row("a new id", [](ResourceBucket &b) { b.upsert("d", lightJSON("d", "Bath")); }, false);
    row("an id removed", [](ResourceBucket &b) { b.remove("b"); }, false);
    row("an absent id removed", [](ResourceBucket &b) { b.remove("x"); }, true);
    // The same ids and count as before, in new slots: nothing kept of the old ones may be read.
    row("an id removed and added again", [](ResourceBucket &b) {
        b.remove("b");
        b.upsert("b", lightJSON("b", "Desk"));
    }, false);
    // A rename, then more changes than the bucket keeps track of: the rename is not lost with them.
    row("a rename, then more merges than the bucket holds", [](ResourceBucket &b) {
        b.merge("a", JSONValue::object({ { "metadata", JSONValue::object({ { "name", "Zoo" } }) } }));
        for (int i = 0; i < 100; ++i) {
            switchOn(b, "b");
        }
    }, false, false);
    row("sync changing a tree", [](ResourceBucket &b) {
        std::vector<ResourceBucket::Incoming> items;
        for (const auto &[id, name] : { std::pair("a", "Hall"), std::pair("b", "Den"), std::pair("c", "Attic") }) {
            items.push_back({ .id = id, .digest = std::nullopt, .tree = lightJSON(id, name) });
        }
        b.sync(std::move(items));
    }, false);
    row("sync dropping an id", [](ResourceBucket &b) {
        std::vector<ResourceBucket::Incoming> items;
        items.push_back({ .id = "a", .digest = std::nullopt, .tree = lightJSON("a", "Hall") });
        items.push_back({ .id = "c", .digest = std::nullopt, .tree = lightJSON("c", "Attic") });
        b.sync(std::move(items));
    }, false);
    row("replacement", [](ResourceBucket &b) {
        ResourceBucket::RawMap content;
        content.emplace("a", lightJSON("a", "Hall"));
        content.emplace("e", lightJSON("e", "Atrium"));
        b.replaceAll(std::move(content));
    }, false, false);
}

// However the content changes, the arrangement kept from one revision to the next is the one made afresh; a list
// nobody else holds has its changed records replaced where they stand when each keeps its place, and a list a
// caller holds is never changed under it.
void TestResourceBucket::arrangedListFollowsEveryChange()
{
    QFETCH(Change, change);
    QFETCH(bool, inPlace);
    for (const bool callerHolds : { false, true }) {
        ResourceBucket bucket(ResourceType::light);
        addThreeLights(bucket);
        SharedList<Light> last = bucket.arranged<Light>("byName", byName, sameName);
        const Light *const lastData = last->data();
        const std::vector<Light> lastContent = *last;
        if (!callerHolds) {
            last.reset();
        }
        change(bucket);

        const SharedList<Light> now = bucket.arranged<Light>("byName", byName, sameName);
        std::vector<Light> afresh;
        for (const auto &[id, json] : bucket.raw()) {
            afresh.push_back(*json.decode<Light>());
        }
        QCOMPARE(*now, byName(afresh));
        for (const Light &light : *now) {
            QCOMPARE(bucket.decoded<Light>(light.id).get(), &light);
        }
        QCOMPARE(bucket.arranged<Light>("byName", byName, sameName).get(), now.get());
        if (callerHolds) {
            QCOMPARE(*last, lastContent);
            if (*now != lastContent) {
                QVERIFY(now.get() != last.get());
            }
        }
        if (!callerHolds && inPlace) {
            QCOMPARE(now->data(), lastData);
        }
    }
}

void TestResourceBucket::arrangedListHeldStaysWholeWhenCachesLetItGo_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("letGo"); // how many ids' cached records stop being the list's elements
    const auto row = [](const char *name, Change change, int letGo) { QTest::newRow(name) << change << letGo; };
    row("one id decoded as another type", [](ResourceBucket &b) { QVERIFY(b.decoded<JSONValue>("c")); }, 1);
    row("every id listed in id order", [](ResourceBucket &b) { QCOMPARE(b.all<Light>()->size(), 3u); }, 3);
    row("one id merged", [](ResourceBucket &b) { switchOn(b, "b"); }, 1);
    row("one id upserted", [](ResourceBucket &b) { b.upsert("c", lightJSON("c", "Attic")); }, 1);
    row("one id removed", [](ResourceBucket &b) { b.remove("b"); }, 1);
    row("sync changing one tree", [](ResourceBucket &b) {
        std::vector<ResourceBucket::Incoming> items;
        for (const auto &[id, name] : { std::pair("a", "Hall"), std::pair("b", "Den"), std::pair("c", "Attic") }) {
            items.push_back({ .id = id, .digest = std::nullopt, .tree = lightJSON(id, name) });
        }
        b.sync(std::move(items));
    }, 1);
}

// Whether only the bucket holds its arrangement is told by how many ids' records are the list's elements: however
// an id's cached record stops being one, a list a caller holds as many times over is never changed or moved from.
void TestResourceBucket::arrangedListHeldStaysWholeWhenCachesLetItGo()
{
    QFETCH(Change, change);
    QFETCH(int, letGo);
    ResourceBucket bucket(ResourceType::light);
    addThreeLights(bucket);
    SharedList<Light> held = bucket.arranged<Light>("byName", byName, sameName);
    const std::vector<Light> content = *held;
    change(bucket);
    // As many owners outside as caches let go (this one among them): a count that missed the caches would take the
    // list for the bucket's own.
    std::vector<SharedList<Light>> more(std::size_t(letGo - 1), held);
    switchOn(bucket, "a");
    SharedList<Light> now = bucket.arranged<Light>("byName", byName, sameName);
    QCOMPARE(*held, content);
    std::vector<Light> afresh;
    for (const auto &[id, json] : bucket.raw()) {
        afresh.push_back(*json.decode<Light>());
    }
    QCOMPARE(*now, byName(afresh));
    for (const Light &light : *now) {
        QCOMPARE(bucket.decoded<Light>(light.id).get(), &light);
    }
    // Once nobody else holds the new list, the next change is made where it stands: the count is not short either.
    const Light *const data = now->data();
    more.clear();
    held.reset();
    now.reset();
    switchOn(bucket, "c");
    QCOMPARE(bucket.arranged<Light>("byName", byName, sameName)->data(), data);
}

namespace
{

using Names = std::map<std::string, std::string>;

Names namesAfresh(const ResourceBucket &bucket)
{
    Names names;
    for (const auto &[id, json] : bucket.raw()) {
        if (const std::optional<Light> light = json.decode<Light>()) {
            names.emplace(id, light->name());
        }
    }
    return names;
}

}

// A value kept by the changed ids is the one made afresh after every kind of change, is made afresh only when the
// changes are not known, and a value a caller holds is not changed under it.
void TestResourceBucket::followedValueFollowsEveryChange()
{
    QFETCH(Change, change);
    QFETCH(bool, followed);
    for (const bool callerHolds : { false, true }) {
        ResourceBucket bucket(ResourceType::light);
        addThreeLights(bucket);
        int computed = 0;
        std::vector<std::string> followedIDs;
        const auto names = [&] {
            return bucket.followed<Names>(
                "names",
                [&] {
                    ++computed;
                    return namesAfresh(bucket);
                },
                [&](Names &kept, const std::vector<std::string_view> &ids) {
                    for (std::string_view id : ids) {
                        followedIDs.emplace_back(id);
                        kept.erase(std::string(id));
                        if (const std::shared_ptr<const Light> light = bucket.decoded<Light>(id)) {
                            kept.emplace(id, light->name());
                        }
                    }
                });
        };
        std::shared_ptr<const Names> last = names();
        const Names lastContent = *last;
        if (!callerHolds) {
            last.reset();
        }
        change(bucket);

        const std::shared_ptr<const Names> now = names();
        QCOMPARE(*now, namesAfresh(bucket));
        QCOMPARE(names().get(), now.get());
        QCOMPARE(computed, followed ? 1 : 2);
        // Each id once.
        QCOMPARE(std::set<std::string>(followedIDs.begin(), followedIDs.end()).size(), followedIDs.size());
        if (callerHolds) {
            QCOMPARE(*last, lastContent);
        }
    }
}

namespace
{

std::vector<ResourceBucket::Incoming> trees(std::initializer_list<std::pair<const char *, const char *>> lights)
{
    std::vector<ResourceBucket::Incoming> items;
    for (const auto &[id, name] : lights) {
        items.push_back({ .id = id, .digest = std::nullopt, .tree = lightJSON(id, name) });
    }
    return items;
}

}

void TestResourceBucket::stampMovesWithEveryChangeOfItsId_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("aMoves");
    QTest::addColumn<bool>("bStays");
    const auto row = [](const char *name, Change change, bool aMoves, bool bStays) {
        QTest::newRow(name) << change << aMoves << bStays;
    };
    row("merge", [](ResourceBucket &b) { switchOn(b, "a"); }, true, true);
    row("merge of another id", [](ResourceBucket &b) { switchOn(b, "b"); }, false, false);
    row("upsert", [](ResourceBucket &b) { b.upsert("a", lightJSON("a", "Hall")); }, true, true);
    row("removed and added again", [](ResourceBucket &b) {
        b.remove("a");
        b.upsert("a", lightJSON("a", "Hall"));
    }, true, true);
    row("removed, then back through a sync", [](ResourceBucket &b) {
        b.remove("a");
        b.sync(trees({ { "a", "Hall" }, { "b", "Desk" } }));
    }, true, true);
    row("sync changing it", [](ResourceBucket &b) { b.sync(trees({ { "a", "Porch" }, { "b", "Desk" } })); }, true, true);
    row("sync of the same trees", [](ResourceBucket &b) { b.sync(trees({ { "a", "Hall" }, { "b", "Desk" } })); },
        false, true);
    row("replacement", [](ResourceBucket &b) {
        ResourceBucket::RawMap content;
        content.emplace("a", lightJSON("a", "Hall"));
        content.emplace("b", lightJSON("b", "Desk"));
        b.replaceAll(std::move(content));
    }, true, false);
}

// A reader that kept an id's stamp sees it move on at every change of that id, to a number it has never seen for
// it, however the bucket was filled and whether or not it was looked into in between.
void TestResourceBucket::stampMovesWithEveryChangeOfItsId()
{
    QFETCH(Change, change);
    QFETCH(bool, aMoves);
    QFETCH(bool, bStays);
    for (const bool lookedInto : { false, true }) {
        ResourceBucket bucket(ResourceType::light);
        bucket.sync(trees({ { "a", "Hall" }, { "b", "Desk" } })); // a first fill: no index until the first look
        std::set<std::int64_t> seen;
        if (lookedInto) {
            // Written twice with what it holds: a write moves the stamp, and the tree stays the synced one.
            const JSONValue same = JSONValue::object({ { "metadata", JSONValue::object({ { "name", "Hall" } }) } });
            seen.insert(bucket.stamp("a"));
            bucket.merge("a", same);
            seen.insert(bucket.stamp("a"));
            bucket.merge("a", same);
        }
        const std::int64_t a = bucket.stamp("a");
        const std::int64_t b = bucket.stamp("b");
        QVERIFY(a != 0 && b != 0);
        seen.insert(a);
        QCOMPARE(bucket.stamp("absent"), std::int64_t(0));

        change(bucket);
        QCOMPARE(bucket.stamp("a") != a, aMoves);
        if (aMoves) {
            QVERIFY(!seen.contains(bucket.stamp("a")));
        }
        if (bStays) {
            QCOMPARE(bucket.stamp("b"), b);
        }
        QVERIFY(bucket.stamp("a") != 0);
    }
    ResourceBucket bucket(ResourceType::light);
    bucket.upsert("a", lightJSON("a", "Hall"));
    bucket.remove("a");
    QCOMPARE(bucket.stamp("a"), std::int64_t(0));
}

void TestResourceBucket::signalsComeAfterTheWholeChange()
{
    ResourceBucket bucket(ResourceType::light);
    bucket.upsert("a", lightJSON("a", "Hall"));
    std::size_t seen = 0;
    connect(&bucket, &ResourceBucket::rawChanged, this, [&] { seen = bucket.all<Light>()->size(); });
    bucket.upsert("b", lightJSON("b", "Desk"));
    QCOMPARE(seen, std::size_t(2));
}

void TestResourceBucket::idsAreFoundAfterRemoveReAddAndReplacement()
{
    ResourceBucket bucket(ResourceType::light);
    for (int i = 0; i < 100; ++i) {
        const std::string id = "light-" + std::to_string(i);
        bucket.upsert(id, lightJSON(id, "Lamp " + std::to_string(i)));
    }
    QCOMPARE(bucket.decoded<Light>("light-7")->name(), std::string("Lamp 7"));

    bucket.remove("light-7");
    QVERIFY(!bucket.find("light-7"));
    QVERIFY(!bucket.decoded<Light>("light-7")); // the removed id's cached record goes with it
    bucket.merge("light-7", lightJSON("light-7", "Back"));
    QCOMPARE(bucket.decoded<Light>("light-7")->name(), std::string("Back"));
    QCOMPARE(bucket.count(), std::size_t(100));

    // The index follows a whole new content, and ids of the old one are gone.
    ResourceBucket::RawMap content;
    content.emplace("light-7", lightJSON("light-7", "New"));
    content.emplace("light-200", lightJSON("light-200", "Other"));
    bucket.replaceAll(content);
    QCOMPARE(bucket.decoded<Light>("light-7")->name(), std::string("New"));
    QCOMPARE(bucket.decoded<Light>("light-200")->name(), std::string("Other"));
    QVERIFY(!bucket.find("light-8"));
    QVERIFY(!bucket.decoded<Light>("light-8"));
    QCOMPARE(bucket.all<Light>()->size(), std::size_t(2));
    bucket.remove("light-200");
    QCOMPARE(bucket.ids(), std::vector<std::string> { "light-7" });
    QCOMPARE(bucket.all<Light>()->size(), std::size_t(1));

    // Changes straight after a replacement, before anything was looked up in it.
    bucket.replaceAll(content);
    bucket.remove("light-200");
    bucket.merge("light-9", lightJSON("light-9", "Added"));
    QVERIFY(!bucket.find("light-200"));
    QCOMPARE(bucket.decoded<Light>("light-9")->name(), std::string("Added"));
    QCOMPARE(bucket.decoded<Light>("light-7")->name(), std::string("New"));
    QCOMPARE(bucket.ids(), (std::vector<std::string> { "light-7", "light-9" }));
}

namespace
{

ResourceDigest digestOf(const std::string &text)
{
    return ResourceDigest::of(text);
}

// One item of a sync whose digest is that of its name, so a test can tell which of two items was kept.
ResourceBucket::Incoming incoming(std::string_view id, const std::string &name)
{
    return ResourceBucket::Incoming { .id = id, .digest = digestOf(name), .tree = lightJSON(std::string(id), name) };
}

// Ids that share their first eight bytes, a shorter one, and one repeated, given out of order.
const std::vector<std::string> &fillIds()
{
    static const std::vector<std::string> ids { "lamp-0002", "lamp-0001", "b", "lamp-000", "a", "lamp-0002" };
    return ids;
}

std::vector<ResourceBucket::Incoming> fillItems()
{
    std::vector<ResourceBucket::Incoming> items;
    for (std::size_t i = 0; i < fillIds().size(); ++i) {
        items.push_back(incoming(fillIds()[i], "Lamp " + std::to_string(i)));
    }
    return items;
}

}

void TestResourceBucket::firstSyncKeepsIdOrderAndTheLaterOfTwo()
{
    ResourceBucket bucket(ResourceType::light);
    QSignalSpy raw(&bucket, &ResourceBucket::rawChanged);
    bucket.sync(fillItems());

    QCOMPARE(raw.count(), 1);
    QCOMPARE(bucket.ids(), (std::vector<std::string> { "a", "b", "lamp-000", "lamp-0001", "lamp-0002" }));
    QCOMPARE(bucket.decoded<Light>("lamp-0002")->name(), std::string("Lamp 5"));
    QVERIFY(bucket.holds("lamp-0002", digestOf("Lamp 5")));
    QVERIFY(!bucket.holds("lamp-0002", digestOf("Lamp 0")));
    QCOMPARE(bucket.decoded<Light>("lamp-000")->name(), std::string("Lamp 3"));
    QVERIFY(bucket.holds("a", digestOf("Lamp 4")));

    // The same items again change nothing.
    bucket.sync(fillItems());
    QCOMPARE(raw.count(), 1);
}

void TestResourceBucket::firstSyncDigestsOutliveTheFirstChange_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("lookup") << u"lookup"_s;
    QTest::newRow("merge") << u"merge"_s;
    QTest::newRow("remove") << u"remove"_s;
    QTest::newRow("upsert of a new id") << u"upsert"_s;
    QTest::newRow("replaceAll") << u"replaceAll"_s;
}

void TestResourceBucket::firstSyncDigestsOutliveTheFirstChange()
{
    // The first change after a first sync meets a bucket that has not yet looked anything up.
    QFETCH(QString, change);
    ResourceBucket bucket(ResourceType::light);
    bucket.sync(fillItems());

    if (change == u"lookup") {
        QVERIFY(bucket.find("b"));
    } else if (change == u"merge") {
        bucket.merge("b", JSONValue::object({ { "on", JSONValue::object({ { "on", true } }) } }));
    } else if (change == u"remove") {
        bucket.remove("b");
    } else if (change == u"upsert") {
        bucket.upsert("c", lightJSON("c", "Porch"));
    } else {
        bucket.replaceAll({ { "lamp-0001", lightJSON("lamp-0001", "Lamp 1") } });
    }

    // Each id still held is found by its own digest; a changed or replaced one by none.
    const bool replaced = change == u"replaceAll";
    QCOMPARE(bucket.holds("a", digestOf("Lamp 4")), !replaced);
    QCOMPARE(bucket.holds("lamp-000", digestOf("Lamp 3")), !replaced);
    QCOMPARE(bucket.holds("lamp-0001", digestOf("Lamp 1")), !replaced);
    QCOMPARE(bucket.holds("lamp-0002", digestOf("Lamp 5")), !replaced);
    QCOMPARE(bucket.holds("b", digestOf("Lamp 2")), change == u"lookup" || change == u"upsert");
    QCOMPARE(bucket.find("b") != nullptr, change != u"remove" && !replaced);
    QCOMPARE(bucket.find("c") != nullptr, change == u"upsert");
}

VRK_TEST_GUILESS_MAIN(TestResourceBucket)
#include "TestResourceBucket.moc"
