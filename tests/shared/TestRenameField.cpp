/*
 * Drives a rename field with key clicks and focus moves, and counts the signals it emits through a
 * spy on committed. For every test function and data row, init builds a new active window holding
 * the field, named "Living Room", and a second line edit that exists to take the focus away. A
 * name is expected to commit on Return and on leaving, provided it is neither empty nor equal to
 * the initial one. The later tests cover how setInitial and showing the field again interact with
 * typed text.
 */
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "shared/RenameField.h"
#include "support/Shots.h"

using namespace vrktest;
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using vantrelisk::RenameField;

class TestRenameField : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void commitRule_data();
    void commitRule();
    void returnThenLeavingCommitsTwice();
    void unchangedOrRetypedCommitsNothing();
    void clearedFieldStaysEmptyAndCommitsNothing();
    void callerNameWaitsWhileEditing();
    void comingOnScreenStartsFromInitial();
    void shot();

private:
    void type(const QString &text);

    std::unique_ptr<QWidget> m_window;
    RenameField *m_field = nullptr;
    QLineEdit *m_elsewhere = nullptr;
    std::unique_ptr<QSignalSpy> m_committed;
};

// The window has to be active before the field can hold the focus, and the tests rely on real
// focus changes. A failed check here keeps the test function from running.
void TestRenameField::init()
{
    m_window = std::make_unique<QWidget>();
    auto *column = new QVBoxLayout(m_window.get());
    m_field = new RenameField(u"Living Room"_s, m_window.get());
    m_elsewhere = new QLineEdit(m_window.get());
    column->addWidget(m_field);
    column->addWidget(m_elsewhere);
    m_committed = std::make_unique<QSignalSpy>(m_field, &RenameField::committed);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_field->setFocus(Qt::MouseFocusReason);
    QVERIFY(m_field->hasFocus());
}

// The spy goes first, while the field it watches still exists. Destroying the window then deletes
// both child widgets, so m_field and m_elsewhere dangle until the next init.
void TestRenameField::cleanup()
{
    m_committed.reset();
    m_window.reset();
    testsupport::drainPostedEvents();
}

void TestRenameField::type(const QString &text)
{
    // With everything selected, the first key replaces the old text instead of adding to it.
    // Clicking the keys of an empty string would send nothing, so clearing takes a Backspace.
    m_field->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(m_field, Qt::Key_Backspace);
    } else {
        QTest::keyClicks(m_field, text);
    }
}

void TestRenameField::commitRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("commits");
    QTest::newRow("a new name") << u"Lounge"_s << true;
    QTest::newRow("the same name") << u"Living Room"_s << false;
    QTest::newRow("letter case alone") << u"living room"_s << true;
    QTest::newRow("trailing space kept") << u"Living Room "_s << true;
    QTest::newRow("leading space kept") << u" Living Room"_s << true;
    QTest::newRow("empty") << QString() << false;
}

void TestRenameField::commitRule()
{
    QFETCH(QString, text);
    QFETCH(bool, commits);
    // The rule is checked twice: first as a plain function, then through the widget, so a failure
    // shows which of the two is wrong.
    QCOMPARE(vantrelisk::renameCommits(text, u"Living Room"_s), commits);

    type(text);
    QTest::keyClick(m_field, Qt::Key_Return);
    // The flag doubles as the expected count: "Lounge" gives 1, "Living Room" gives 0.
    QCOMPARE(m_committed->count(), int(commits));
    if (commits) {
        QCOMPARE(m_committed->at(0).at(0).toString(), text);
    }
}

void TestRenameField::returnThenLeavingCommitsTwice()
{
    type(u"Lounge"_s);
    QTest::keyClick(m_field, Qt::Key_Return);
    m_elsewhere->setFocus(Qt::MouseFocusReason);
    // Nothing calls setInitial after the Return, so "Lounge" still differs from "Living Room" when
    // the focus leaves, and it commits again.
    QCOMPARE(m_committed->count(), 2);
    QCOMPARE(m_committed->at(1).at(0).toString(), u"Lounge"_s);
}

void TestRenameField::unchangedOrRetypedCommitsNothing()
{
    QTest::keyClick(m_field, Qt::Key_Return);
    type(u"Living"_s);
    type(u"Living Room"_s);
    QTest::keyClick(m_field, Qt::Key_Return);
    m_elsewhere->setFocus(Qt::TabFocusReason);
    // Covers both Returns and the focus change. "Living" was only a passing state, replaced before
    // any key or focus move could commit it.
    QCOMPARE(m_committed->count(), 0);
}

void TestRenameField::clearedFieldStaysEmptyAndCommitsNothing()
{
    type({});
    m_elsewhere->setFocus(Qt::MouseFocusReason);
    QCOMPARE(m_committed->count(), 0);
    QCOMPARE(m_field->text(), QString());
    m_field->setInitial(u"Living Room"_s); // no change of the caller's name: the field stays empty
    QCOMPARE(m_field->text(), QString());
}

void TestRenameField::callerNameWaitsWhileEditing()
{
    type(u"Lou"_s);
    m_field->setInitial(u"Den"_s); // a rename made elsewhere arrives while the user types
    QCOMPARE(m_field->text(), u"Lou"_s);
    m_elsewhere->setFocus(Qt::MouseFocusReason);
    QCOMPARE(m_committed->count(), 1);
    QCOMPARE(m_committed->at(0).at(0).toString(), u"Lou"_s);
    m_field->setInitial(u"Lou"_s); // the bridge confirms
    QCOMPARE(m_field->text(), u"Lou"_s);
    // With the edit finished and confirmed, a new name from the caller replaces the text at once,
    // unlike "Den" above.
    m_field->setInitial(u"Study"_s);
    QCOMPARE(m_field->text(), u"Study"_s);
}

void TestRenameField::comingOnScreenStartsFromInitial()
{
    type(u"Half typed"_s);
    m_elsewhere->setFocus(Qt::MouseFocusReason);
    // Leaving with "Half typed" commits it, so the spy is emptied to make the final 0 speak for
    // hiding and showing alone.
    m_committed->clear();
    m_field->hide();
    m_field->show();
    QCOMPARE(m_field->text(), u"Living Room"_s);
    QCOMPARE(m_field->placeholderText(), u"Name"_s);
    QCOMPARE(m_committed->count(), 0);
}

void TestRenameField::shot()
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    auto *column = new QVBoxLayout(&sheet);
    auto *named = new RenameField(u"Evening Glow"_s, &sheet);
    QFont title = named->font();
    title.setPixelSize(17);
    title.setBold(true);
    named->setFont(title);
    column->addWidget(named);
    column->addWidget(new RenameField({}, &sheet));
    sheet.resize(240, 80);
    sheet.show();
    saveShot(sheet, u"rename-field"_s);
}

VRK_TEST_MAIN(TestRenameField)
#include "TestRenameField.moc"
