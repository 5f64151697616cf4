#include <memory>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "shared/KeptPlace.h"
#include "support/DrainPostedEvents.h"
#include "support/TestMain.h"

using namespace Qt::StringLiterals;
using vantrelisk::KeptPlace;

namespace
{

// A page that empties and refills its column on every change, as the simplest views do: a field, then rows of
// buttons, in a scroll area of its own.
class RemadePage final : public QWidget
{
public:
    RemadePage()
        : m_search(new QLineEdit(this))
        , m_filter(new QLineEdit(this))
        , m_scroll(new QScrollArea(this))
        , m_column(new QWidget)
    {
        auto *layout = new QVBoxLayout(this);
        m_search->setObjectName(u"search"_s);
        layout->addWidget(m_search);
        m_filter->setObjectName(u"filter"_s);
        layout->addWidget(m_filter);
        layout->addWidget(m_scroll);
        m_scroll->setWidgetResizable(true);
        m_scroll->setWidget(m_column);
        new QVBoxLayout(m_column);
        remake();
    }

    void remake()
    {
        const KeptPlace kept(*this);
        while (QLayoutItem *item = m_column->layout()->takeAt(0)) {
            if (QWidget *old = item->widget()) {
                old->hide();
                old->deleteLater(); // as a row's own button may have asked for it
            }
            delete item;
        }
        auto *field = new QLineEdit(m_column);
        field->setObjectName(u"name"_s);
        m_column->layout()->addWidget(field);
        for (int row = from; row < from + 30; ++row) {
            if (row == without) {
                continue;
            }
            auto *button = new QPushButton(u"Row "_s + QString::number(row), m_column);
            button->setObjectName(u"row"_s + QString::number(row));
            m_column->layout()->addWidget(button);
        }
    }

    QScrollBar *bar() const { return m_scroll->verticalScrollBar(); }
    // The newest: what a remake replaced may wait for its deletion.
    QLineEdit *field() const { return findChildren<QLineEdit *>(u"name"_s).last(); }
    QPushButton *row(int row) const { return findChildren<QPushButton *>(u"row"_s + QString::number(row)).last(); }

    QLineEdit *filter() const { return m_filter; }

    int from = 0; // the rows made are `from` to 29 past it, but `without`
    int without = -100;

private:
    QLineEdit *m_search; // these two are not remade
    QLineEdit *m_filter;
    QScrollArea *m_scroll;
    QWidget *m_column;
};

}

class TestKeptPlace final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void scrollAndFocusOutliveRemakes_data();
    void scrollAndFocusOutliveRemakes();
    void typedTextOutlivesARemake();
    void whatOthersSetAfterwardsStays();
    void theRowReadStaysThroughRowsAbove_data();
    void theRowReadStaysThroughRowsAbove();

private:
    std::unique_ptr<RemadePage> m_page;
};

void TestKeptPlace::init()
{
    m_page = std::make_unique<RemadePage>();
    m_page->resize(300, 240);
    m_page->show();
    QApplication::setActiveWindow(m_page.get());
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    testsupport::drainPostedEvents();
    QVERIFY(m_page->bar()->maximum() > 200);
}

void TestKeptPlace::cleanup()
{
    m_page.reset();
    testsupport::drainPostedEvents();
}

void TestKeptPlace::scrollAndFocusOutliveRemakes_data()
{
    QTest::addColumn<int>("remakes");
    QTest::newRow("one remake") << 1;
    // The second finds the focus already gone with the first one's widgets: what the user was at before the first
    // is what comes back.
    QTest::newRow("three in one turn") << 3;
}

void TestKeptPlace::scrollAndFocusOutliveRemakes()
{
    QFETCH(int, remakes);
    m_page->bar()->setValue(m_page->bar()->maximum());
    QPointer<QPushButton> last = m_page->row(29);
    last->setFocus(Qt::MouseFocusReason);
    const int scrolled = m_page->bar()->value();
    for (int i = 0; i < remakes; ++i) {
        m_page->remake();
    }
    testsupport::drainPostedEvents();
    QCOMPARE(m_page->bar()->value(), scrolled);
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), u"row29"_s);
    QVERIFY(!last); // made anew, not kept
}

void TestKeptPlace::typedTextOutlivesARemake()
{
    QTest::mouseClick(m_page->field(), Qt::LeftButton);
    QTest::keyClicks(m_page->field(), u"Kitch"_s);
    QPointer<QLineEdit> before = m_page->field();
    m_page->remake();
    testsupport::drainPostedEvents();
    QVERIFY(!before);
    QLineEdit *field = m_page->field();
    QCOMPARE(QApplication::focusWidget(), field);
    QCOMPARE(field->text(), u"Kitch"_s);
    QCOMPARE(field->cursorPosition(), 5);
    QTest::keyClicks(field, u"en"_s);
    QCOMPARE(field->text(), u"Kitchen"_s);
}

void TestKeptPlace::whatOthersSetAfterwardsStays()
{
    m_page->bar()->setValue(m_page->bar()->maximum());
    m_page->row(29)->setFocus(Qt::MouseFocusReason);
    m_page->remake();
    // The view, before the next turn, scrolls to the top and puts the focus in its filter.
    m_page->bar()->setValue(0);
    m_page->filter()->setFocus(Qt::OtherFocusReason);
    testsupport::drainPostedEvents();
    QCOMPARE(m_page->bar()->value(), 0);
    QCOMPARE(QApplication::focusWidget(), m_page->filter());
}

void TestKeptPlace::theRowReadStaysThroughRowsAbove_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("without");
    QTest::addColumn<QString>("focused");
    QTest::newRow("rows come above") << -5 << -100 << u"row20"_s;
    QTest::newRow("rows go above") << 4 << -100 << u"row20"_s;
    QTest::newRow("the focused row goes") << 0 << 20 << u"row21"_s;
    QTest::newRow("the last row goes, focused") << 0 << 29 << u"row28"_s;
}

// Content that comes or goes above what the user reads leaves the row at the top edge where it was, and a focused
// row that goes hands the focus to the row after it.
void TestKeptPlace::theRowReadStaysThroughRowsAbove()
{
    QFETCH(int, from);
    QFETCH(int, without);
    QFETCH(QString, focused);
    QWidget *read = m_page->row(12);
    m_page->bar()->setValue(read->y() + 5); // the top edge within a row, not between two
    QCOMPARE(m_page->bar()->value(), read->y() + 5);
    m_page->row(without == 29 ? 29 : 20)->setFocus(Qt::MouseFocusReason);
    testsupport::drainPostedEvents();
    const QString readName = read->objectName();
    const int offset = read->y() - m_page->bar()->value();
    m_page->from = from;
    m_page->without = without;
    m_page->remake();
    testsupport::drainPostedEvents();
    const QList<QPushButton *> made = m_page->findChildren<QPushButton *>(readName);
    QVERIFY(!made.isEmpty());
    QPushButton *again = made.last();
    QCOMPARE(again->y() - m_page->bar()->value(), offset);
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), focused);
}

VRK_TEST_MAIN(TestKeptPlace)
#include "TestKeptPlace.moc"
