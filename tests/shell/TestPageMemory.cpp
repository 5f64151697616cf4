#include <memory>

#include <QTest>
#include <QWidget>

#include "shell/PageMemory.h"

using namespace Qt::StringLiterals;
using vantrelisk::PageMemory;

namespace
{

// A page that keeps its one choice, as the screens do, from its own constructor.
class ChoosingPage final : public QWidget
{
public:
    ChoosingPage(PageMemory &memory, int &kept)
    {
        if (const QString *recalled = memory.recall<QString>("bridge", "page")) {
            choice = *recalled;
        }
        vantrelisk::keepOnLeaving(this, [this, &memory, &kept] {
            memory.keep("bridge", "page", choice);
            ++kept;
        });
    }
    QString choice;
};

}

class TestPageMemory final : public QObject
{
    Q_OBJECT

private slots:
    // Hidden, a page keeps its choice for the next page made; another bridge's or type's memory is not it.
    void aHiddenPageKeepsItsChoice()
    {
        PageMemory memory;
        int kept = 0;
        auto page = std::make_unique<ChoosingPage>(memory, kept);
        page->show();
        page->choice = u"Needs attention"_s;
        page->hide();
        QCOMPARE(kept, 1);
        page.reset();
        QCOMPARE(kept, 1); // deleted while hidden: nothing more to keep

        ChoosingPage again(memory, kept);
        QCOMPARE(again.choice, u"Needs attention"_s);
        QVERIFY(!memory.recall<int>("bridge", "page"));
        QVERIFY(!memory.recall<QString>("other bridge", "page"));
        memory.forget("bridge");
        QVERIFY(!memory.recall<QString>("bridge", "page"));
    }

    // A window deleted while shown is hidden by the widget's own destructor, once the page's members are gone:
    // keeping then would read freed memory, so nothing is kept.
    void aPageDeletedWhileShownKeepsNothing()
    {
        PageMemory memory;
        int kept = 0;
        auto page = std::make_unique<ChoosingPage>(memory, kept);
        page->choice = u"Bedroom"_s;
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        page.reset();
        QCOMPARE(kept, 0);
        QVERIFY(!memory.recall<QString>("bridge", "page"));
    }
};

VRK_TEST_MAIN(TestPageMemory)
#include "TestPageMemory.moc"
