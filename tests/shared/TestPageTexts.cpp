#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "shared/ElidedLabel.h"
#include "support/PageTexts.h"

using namespace Qt::StringLiterals;
using vrktest::PageText;

namespace vantrelisk
{

// A card that draws its texts itself: a name in two runs (the name set off on its own), a caption through a text
// layout, and a menu of its own on a right click, opened modally.
class PageTextsCard final : public QWidget
{
public:
    QString caption = u"Recalled 5 min. ago"_s;

    QSize sizeHint() const override { return { 260, 60 }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QString first = u"Evening "_s;
        painter.drawText(QPointF(4, 16), first);
        painter.drawText(QPointF(4 + QFontMetricsF(font()).horizontalAdvance(first), 16), u"Glow"_s);
        QTextLayout layout(caption, font());
        layout.beginLayout();
        layout.createLine().setLineWidth(250);
        layout.endLayout();
        layout.draw(&painter, QPointF(4, 30));
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        QMenu menu;
        menu.addAction(u"Recall"_s);
        menu.addAction(u"&Delete\u2026"_s)->setEnabled(false);
        menu.exec(event->globalPos());
    }
};

}

// The collector reads what a person reads on a page, whatever shows it: properties, models, menus and paint.
class TestPageTexts final : public QObject
{
    Q_OBJECT

private slots:
    void readsEveryKindOfText();
};

void TestPageTexts::readsEveryKindOfText()
{
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    layout->addWidget(new QLabel(u"No schedules yet"_s));
    auto *elided = new vantrelisk::ElidedLabel;
    elided->setText(u"Living room"_s);
    layout->addWidget(elided);
    auto *card = new vantrelisk::PageTextsCard;
    layout->addWidget(card);
    auto *off = new QPushButton(u"Set Up"_s);
    off->setEnabled(false);
    layout->addWidget(off);
    auto *more = new QToolButton;
    more->setText(u"More"_s);
    more->setToolTip(u"More actions"_s);
    auto *content = new QMenu(more);
    connect(content, &QMenu::aboutToShow, content, [content] {
        content->clear();
        content->addAction(u"Export && Share"_s);
        content->addMenu(u"Sort By"_s)->addAction(u"Name"_s);
    });
    more->setMenu(content);
    layout->addWidget(more);
    QStandardItemModel model(2, 2);
    model.setHorizontalHeaderLabels({ u"Name"_s, u"Next"_s });
    model.setItem(0, 0, new QStandardItem(u"Wake up"_s));
    model.item(0, 0)->setToolTip(u"Runs on weekdays"_s);
    auto *table = new QTableView;
    table->setModel(&model);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, table, [table](const QPoint &at) {
        auto *menu = new QMenu(table);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const QModelIndex index = table->indexAt(at);
        menu->addAction(u"Edit \u201C"_s + index.data().toString() + u"\u201D"_s);
        menu->popup(table->viewport()->mapToGlobal(at));
    });
    layout->addWidget(table);
    auto *hidden = new QLabel(u"Never shown"_s);
    hidden->hide();
    layout->addWidget(hidden);
    page.resize(420, 480);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    const std::vector<PageText> texts = vrktest::pageTexts(page);
    const auto found = [&](PageText::Kind kind, const QString &text) -> const PageText * {
        const auto at = std::find_if(texts.begin(), texts.end(),
            [&](const PageText &shown) { return shown.kind == kind && shown.text == text; });
        return at == texts.end() ? nullptr : &*at;
    };
    struct Expected
    {
        PageText::Kind kind;
        QString text;
        const QWidget *where;
        bool enabled;
    };
    const QList<Expected> expected {
        { PageText::Kind::label, u"No schedules yet"_s, nullptr, true },
        { PageText::Kind::label, u"Living room"_s, elided, true },
        { PageText::Kind::painted, u"Evening Glow"_s, card, true }, // two runs drawn end to end read as one
        { PageText::Kind::painted, u"Recalled 5 min. ago"_s, card, true },
        { PageText::Kind::painted, u"Living room"_s, elided, true },
        { PageText::Kind::button, u"Set Up"_s, off, false },
        { PageText::Kind::painted, u"Set Up"_s, off, false }, // what a button draws is as usable as the button
        { PageText::Kind::tooltip, u"More actions"_s, more, true },
        { PageText::Kind::menu, u"Export & Share"_s, more, true }, // filled as the menu opens
        { PageText::Kind::menu, u"Name"_s, more, true }, // in its sub-menu
        { PageText::Kind::menu, u"Recall"_s, card, true }, // a modal context menu, closed unchosen
        { PageText::Kind::menu, u"Delete\u2026"_s, card, false },
        { PageText::Kind::menu, u"Edit \u201CWake up\u201D"_s, table, true }, // asked for on the first row
        { PageText::Kind::cell, u"Wake up"_s, table, true },
        { PageText::Kind::tooltip, u"Runs on weekdays"_s, table, true },
        { PageText::Kind::cell, u"Next"_s, table->horizontalHeader(), true },
    };
    for (const Expected &want : expected) {
        const PageText *text = found(want.kind, want.text);
        QVERIFY2(text, qPrintable(vrktest::kindName(want.kind) + u" \u201C"_s + want.text + u"\u201D"_s));
        if (want.where) {
            QCOMPARE(text->where.data(), want.where);
        }
        QCOMPARE(text->enabled, want.enabled);
    }
    QVERIFY(std::none_of(texts.begin(), texts.end(), [](const PageText &text) { return text.text == u"Never shown"; }));
    // Every menu it opened is closed again.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        QVERIFY2(!(qobject_cast<QMenu *>(top) && top->isVisible()), qPrintable(top->objectName()));
    }

    // The same painted text found again in its place once the card is drawn anew; another caption is another text.
    const std::vector<PageText> before = vrktest::paintedTexts(*card);
    card->caption = u"Recalled 12 min. ago"_s;
    const std::vector<PageText> after = vrktest::paintedTexts(*card);
    QCOMPARE(before.size(), after.size());
    QVERIFY(before[1].samePlace(after[1]));
    QCOMPARE(after[1].text, u"Recalled 12 min. ago"_s);
    QVERIFY(!before[0].samePlace(after[1]));
}

VRK_TEST_MAIN(TestPageTexts)
#include "TestPageTexts.moc"
