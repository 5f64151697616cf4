#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include "WindowOnBridge.h"
#include "app/MainWindow.h"
#include "shared/CheckedButtonStyle.h"
#include "shell/AppRequests.h"
#include "support/AppWorld.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using vantrelisk::AppSection;

namespace
{

// A name as this home holds it: markup a label that guesses would draw in bold, with an entity it would decode.
QString withMarkup(const QString &name)
{
    return name.isEmpty() ? name : u"<b>"_s + name + u"</b> &amp; B"_s;
}


// Every shown label that holds a name's markup, and whether it draws it as markup, as the program's style has it.
class MarkupWalk
{
public:
    QStringList faults;
    QMap<QString, int> seen; // labels holding a name, by where they were

    void visitAll(const QString &where)
    {
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *label = qobject_cast<QLabel *>(widget);
            if (!label || !label->isVisible() || !label->text().contains(u"</b> &amp; B"_s)) {
                continue;
            }
            label->ensurePolished();
            ++seen[where];
            const bool rich = label->textFormat() == Qt::RichText
                || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
            const QString key = QString::fromUtf8(label->metaObject()->className()) + u" \""_s + label->objectName()
                + u"\" in "_s + QString::fromUtf8(label->window()->metaObject()->className());
            if (rich && !m_reported.contains(key)) {
                m_reported.insert(key);
                faults << where + u": "_s + key + u" draws \""_s + label->text() + u"\" as markup"_s;
            }
        }
    }

private:
    QSet<QString> m_reported;
};

}

// A home whose every name is markup, walked section by section with rows chosen and the sheets a "…" button opens:
// no label draws a name as markup, in bold with its entity decoded.
class TestNamesReadPlain final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { vrktest::drainEvents(); }
    void noLabelDrawsANameAsMarkup();
};

void TestNamesReadPlain::noLabelDrawsANameAsMarkup()
{
    vantrelisk::installCheckedButtonStyle(); // as the program starts
    QTemporaryDir dir;
    vrktest::SimulatedBridge live(vrktest::renamedHome(dir, withMarkup));
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    vrktest::WindowOnBridge app;
    QVERIFY(app.pair(live.info(), live.bridgeCredentials()));
    pellanor::BridgeConnection *bridge = app.model.current();
    QVERIFY(bridge);

    MarkupWalk walk;
    QStringList unseen;
    for (const AppSection section : vantrelisk::allSections()) {
        const QString where = vantrelisk::sectionTitle(section);
        QVERIFY(app.open(section));
        QVERIFY2(app.settle(), qPrintable(where));
        walk.visitAll(where);
        for (int row = 0; row < 3; ++row) {
            app.selectRow(row);
            QVERIFY2(app.settle(), qPrintable(where + u" row"_s));
            walk.visitAll(where);
        }
        // The bridge's sheets start work on the bridge (a backup, a restart) that this walk does not wait out.
        if (section != AppSection::bridge) {
            vrktest::forEachSheet(app.window, [&](QWidget &, const QString &title) {
                (void)app.settle();
                walk.visitAll(where + u" (\u201C"_s + title + u"\u201D)"_s);
            });
            QVERIFY2(app.settle(), qPrintable(where + u" sheets"_s));
        }
        if (walk.seen.value(where) == 0) {
            unseen << where;
        }
    }
    // The sheet that edits a device's name and room, as the devices' menu opens it.
    app.model.setEditDeviceRequest(
        vantrelisk::DeviceEditRequest { .deviceID = bridge->devices()->front().id, .lightID = std::nullopt });
    QVERIFY(app.settle());
    walk.visitAll(u"Edit Name & Room"_s);
    app.model.setEditDeviceRequest(std::nullopt);

    qInfo().noquote() << "labels holding a name:" << walk.seen;
    QVERIFY2(walk.faults.isEmpty(), qPrintable(walk.faults.join(u'\n')));
    QVERIFY2(walk.seen.size() >= 8, qPrintable(u"names were read on too few pages; none on: "_s + unseen.join(u", "_s)));
}

VRK_TEST_MAIN(TestNamesReadPlain)
#include "TestNamesReadPlain.moc"
