/*
 * Opens a sheet holding a line edit, a Cancel and a default Save button, presses Return in the
 * field and counts who acted. Each data row sets whether something listens to the field's
 * returnPressed and whether Save is enabled, then gives the expected counts.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "shared/SheetDialog.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using vantrelisk::SheetDialog;

class TestSheetDialog : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void returnInAFieldPressesTheDefaultButton_data();
    void returnInAFieldPressesTheDefaultButton();
};

void TestSheetDialog::returnInAFieldPressesTheDefaultButton_data()
{
    QTest::addColumn<bool>("fieldListens");
    QTest::addColumn<bool>("buttonEnabled");
    QTest::addColumn<int>("pressed");
    QTest::addColumn<int>("fieldActed");
    // The last two values are Save's clicks and the field's own actions. At most one of them is 1,
    // since a single Return must not both act in the field and press Save.
    QTest::newRow("a plain field: the default button") << false << true << 1 << 0;
    QTest::newRow("a field that acts on Return: the field alone") << true << true << 0 << 1;
    QTest::newRow("the default button disabled: nothing") << false << false << 0 << 0;
}

// In the sheet as the program opens it, with the field holding the focus.
void TestSheetDialog::returnInAFieldPressesTheDefaultButton()
{
    QFETCH(bool, fieldListens);
    QFETCH(bool, buttonEnabled);
    QFETCH(int, pressed);
    QFETCH(int, fieldActed);
    QWidget window;
    window.resize(400, 300);
    window.show();
    auto *sheet = new SheetDialog(&window);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *field = new QLineEdit(content);
    auto *cancel = new QPushButton(u"Cancel"_s, content);
    auto *save = new QPushButton(u"Save"_s, content);
    save->setDefault(true);
    save->setEnabled(buttonEnabled);
    layout->addWidget(field);
    layout->addWidget(cancel);
    layout->addWidget(save);
    sheet->setContent(content);
    int acted = 0;
    if (fieldListens) {
        // The connection alone makes this a field that acts on Return; the widget is the same in
        // every row.
        connect(field, &QLineEdit::returnPressed, sheet, [&acted] { ++acted; });
    }
    QSignalSpy saved(save, &QPushButton::clicked);
    QSignalSpy cancelled(cancel, &QPushButton::clicked);
    sheet->open();
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    field->setFocus();
    // Focus may arrive only after events are processed, so it is polled for before the key is
    // sent.
    QTRY_VERIFY(field->hasFocus());
    field->setText(u"Desk"_s);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(saved.count(), pressed);
    QCOMPARE(acted, fieldActed);
    // Cancel stands before Save in the layout, so this catches Return going to the first button
    // instead of the default one.
    QCOMPARE(cancelled.count(), 0);
}

VRK_TEST_MAIN(TestSheetDialog)
#include "TestSheetDialog.moc"
