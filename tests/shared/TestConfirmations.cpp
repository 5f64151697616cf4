/*
 * Builds message boxes from different mixes of buttons while a DestructiveConfirmations object is
 * alive, and checks which button is the default once the box is on screen. Each data row says
 * which buttons to add and which text the default button must then carry. Where the box can cancel
 * a destructive act, the test also presses Return and checks that the cancelling button was the
 * one clicked.
 */
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "shared/Confirmations.h"

using namespace Qt::StringLiterals;

namespace
{

enum class Cancel
{
    standard, // QMessageBox::Cancel
    ownText, // a "Cancel" of its own in the reject role
    none
};

}

Q_DECLARE_METATYPE(Cancel)

// Return in a confirmation never destroys: its cancelling button is the default however the box was built, and
// every box the program shows gets it as it shows.
class TestConfirmations final : public QObject
{
    Q_OBJECT

private slots:
    void returnCancelsWhatWouldDestroy_data();
    void returnCancelsWhatWouldDestroy();
};

void TestConfirmations::returnCancelsWhatWouldDestroy_data()
{
    QTest::addColumn<bool>("destructive");
    QTest::addColumn<Cancel>("cancel");
    QTest::addColumn<bool>("destructiveMadeDefault");
    QTest::addColumn<QString>("expectedDefault");
    QTest::newRow("destroy, then the standard Cancel") << true << Cancel::standard << false << u"Cancel"_s;
    QTest::newRow("destroy, then a Cancel of its own") << true << Cancel::ownText << false << u"Cancel"_s;
    QTest::newRow("destroy made the default") << true << Cancel::standard << true << u"Cancel"_s;
    // The box gets a destructive button and nothing in a reject role, so there is no button to
    // move the default to; the empty text stands for a box with no default button.
    QTest::newRow("nothing to cancel with: left as it was") << true << Cancel::none << false << QString();
    QTest::newRow("a save keeps its default") << false << Cancel::standard << false << u"Save"_s;
    QTest::newRow("save beside discard keeps save") << true << Cancel::standard << false << u"Save"_s;
}

void TestConfirmations::returnCancelsWhatWouldDestroy()
{
    QFETCH(bool, destructive);
    QFETCH(Cancel, cancel);
    QFETCH(bool, destructiveMadeDefault);
    QFETCH(QString, expectedDefault);
    // Nothing below refers to this object, yet it has to be alive when the box opens, so it is
    // declared first and lasts to the end of the function.
    const vantrelisk::DestructiveConfirmations confirmations;
    QWidget window;
    window.resize(400, 300);
    window.show();
    // The box deletes itself on close, so it must live on the heap. Its parent window also
    // destroys it when a failed check returns before the close.
    auto *box = new QMessageBox(
        QMessageBox::Warning, u"Delete Upstairs?"_s, u"Delete Upstairs?"_s, QMessageBox::NoButton, &window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The row has no column for a save button, so it is worked out from the others: a destructive
    // row expecting "Save" gets both buttons, while a row that is not destructive gets "Save"
    // alone.
    const bool saveBesideDiscard = expectedDefault == u"Save"_s && destructive;
    QPushButton *save
        = saveBesideDiscard || !destructive ? box->addButton(u"Save"_s, QMessageBox::AcceptRole) : nullptr;
    QPushButton *first = destructive ? box->addButton(u"Delete Zone"_s, QMessageBox::DestructiveRole) : save;
    if (cancel == Cancel::standard) {
        box->addButton(QMessageBox::Cancel);
    } else if (cancel == Cancel::ownText) {
        box->addButton(u"Cancel"_s, QMessageBox::RejectRole);
    }
    if (save) {
        box->setDefaultButton(save);
    } else if (destructiveMadeDefault) {
        box->setDefaultButton(first);
    }
    box->open();
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QCOMPARE(box->defaultButton() ? box->defaultButton()->text() : QString(), expectedDefault);
    // Return is pressed just in the rows where it must cancel. The box closes on it, but the
    // deletion is deferred to the event loop, so it can still be asked for its clicked button.
    if (destructive && cancel != Cancel::none && !save) {
        QCOMPARE(box->escapeButton(), box->defaultButton());
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(box->clickedButton(), box->defaultButton());
        QVERIFY(box->clickedButton() != first);
    }
    box->close();
}

VRK_TEST_MAIN(TestConfirmations)
#include "TestConfirmations.moc"
