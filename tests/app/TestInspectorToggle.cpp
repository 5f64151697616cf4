#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QChildEvent>
#include <QTest>

#include "WindowOnBridge.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/SidePanel.h"
#include "support/Animations.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using vantrelisk::AppSection;
using vantrelisk::SidePanel;

// Named, so that a batch of this folder's tests holds its helpers beside theirs.
namespace inspector_walk
{

QWidget *detailOf(vrktest::WindowOnBridge &app)
{
    return app.window.rootView()->splitView()->detail();
}

// The section's inspector: the button that shows and hides it, and the pane it slides in.
struct Inspector
{
    QAbstractButton *toggle = nullptr;
    SidePanel *side = nullptr;
};

Inspector inspectorOf(QWidget *detail)
{
    Inspector found;
    for (QAbstractButton *button : detail->findChildren<QAbstractButton *>()) {
        if (button->isVisibleTo(detail)
            && (button->accessibleName() == u"Inspector"_s || button->text() == u"Inspector"_s)) {
            found.toggle = button;
        }
    }
    for (SidePanel *side : detail->findChildren<SidePanel *>()) {
        if (side->isVisibleTo(detail)) {
            found.side = side;
        }
    }
    return found;
}

// What the user last saw of an inspector, as it was drawn: the toggle checked or not, the pane out or not; and the
// moments a click of theirs may come. Widgets being built into the pane keep the loop from drawing, so a click
// made then waits behind that work and meets whatever state it left: such a click is due at the first of them.
class Sight final : public QObject
{
public:
    enum class Due
    {
        atBuild,
        whileSliding,
        atFirstSight
    };

    Sight(const Inspector &inspector, Due due)
        : m_inspector(inspector)
        , m_due(due)
    {
        inspector.toggle->installEventFilter(this);
        inspector.side->tray()->installEventFilter(this);
        qApp->installEventFilter(this);
        m_toggleDrawn = inspector.toggle->isChecked();
        m_paneDrawn = inspector.side->tray()->isVisible() && inspector.side->tray()->width() > 0;
    }

    // What the user saw the toggle say when the click came: checked or, for a plain button, the pane out.
    bool seenOpen() const { return m_seenOpen; }
    bool isDue() const { return m_isDue; }
    QString when() const { return m_when; }
    bool drawnAsItIs() const
    {
        const bool toggleShows = !m_inspector.toggle->isCheckable() || m_toggleDrawn == m_inspector.toggle->isChecked();
        return toggleShows && m_paneDrawn == m_inspector.side->isPresented();
    }
    // The click comes now, if it did not yet: the loop is free and what is drawn is what the user sees.
    void dueNow(const QString &when) { markDue(when); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        QWidget *tray = m_inspector.side->tray();
        if (watched == m_inspector.toggle && event->type() == QEvent::Paint) {
            m_toggleDrawn = m_inspector.toggle->isChecked();
            m_toggleSeen = true;
            if (m_due == Due::atFirstSight) {
                markDue(u"when the toggle was first drawn"_s);
            }
        } else if (watched == tray && event->type() == QEvent::Paint) {
            m_paneDrawn = tray->width() > 0;
            if (m_due == Due::whileSliding && m_inspector.side->isSliding() && tray->width() > 0) {
                markDue(u"while the pane slid (drawn %1 wide)"_s.arg(tray->width()));
            }
        } else if (watched == tray && event->type() == QEvent::Hide) {
            m_paneDrawn = false;
        } else if (event->type() == QEvent::ChildAdded && watched->isWidgetType()
            && static_cast<QChildEvent *>(event)->child()->isWidgetType()) {
            auto *parent = static_cast<QWidget *>(watched);
            QWidget *pane = m_inspector.side->panel();
            if ((parent == pane || pane->isAncestorOf(parent)) && (m_toggleSeen || m_due != Due::atFirstSight)) {
                markDue(u"while the pane was being filled"_s);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void markDue(const QString &when)
    {
        if (m_isDue) {
            return;
        }
        m_isDue = true;
        m_when = when;
        m_seenOpen = m_inspector.toggle->isCheckable() ? m_toggleDrawn : m_paneDrawn;
    }

    Inspector m_inspector;
    Due m_due;
    bool m_toggleDrawn = false;
    bool m_toggleSeen = false;
    bool m_paneDrawn = false;
    bool m_isDue = false;
    bool m_seenOpen = false;
    QString m_when;
};

// Lets the screens come to rest: every slide run to its end and the pane drawn as it now is.
bool rest(vrktest::WindowOnBridge &app, const Inspector &inspector, const Sight &sight)
{
    return QTest::qWaitFor([&] {
        vrktest::finishAnimations(app.window);
        return !inspector.side->isSliding() && sight.drawnAsItIs();
    });
}

bool holdsContent(const SidePanel &side)
{
    const auto children = side.panel()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    return std::any_of(children.begin(), children.end(), [](const QWidget *child) { return child->isVisible(); });
}

// Chooses the `nth` row of each list, or the `nth` effect card, as a click does; and where a click does not bring
// the inspector out (a light's row), a double click, which does.
QString choose(QWidget *detail, const Inspector &inspector, int nth)
{
    QString chose;
    for (QAbstractItemView *view : detail->findChildren<QAbstractItemView *>()) {
        if (!view->isVisibleTo(detail) || !view->model() || view->selectionMode() == QAbstractItemView::NoSelection) {
            continue;
        }
        const std::vector<QModelIndex> rows = vrktest::selectableLeaves(*view->model());
        if (int(rows.size()) <= nth) {
            continue;
        }
        view->scrollTo(rows[nth]);
        const QPoint at = view->visualRect(rows[nth]).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        if (!inspector.side->isPresented()) {
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        }
        chose = u"row %1 (%2)"_s.arg(nth + 1).arg(rows[nth].data().toString());
    }
    if (chose.isEmpty()) {
        int seen = 0;
        for (QWidget *card : detail->findChildren<QWidget *>()) {
            if (card->inherits("vantrelisk::EffectCard") && card->isVisibleTo(detail) && seen++ == nth) {
                QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
                chose = u"effect card %1"_s.arg(nth + 1);
                break;
            }
        }
    }
    return chose;
}

}

namespace toggleWalk = inspector_walk;

// In every section with an inspector, a click on its toggle does what the screen showed it would when the click
// came: a pane the user saw opening closes, one they saw closed opens; and at rest the toggle says what the pane
// does. A click that arrives while the pane is being filled waits behind that work, so what it meets must be what
// was drawn before it.
class TestInspectorToggle final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { vrktest::drainEvents(); }
    void aClickActsOnThePaneAsItShows();
};

void TestInspectorToggle::aClickActsOnThePaneAsItShows()
{
    vrktest::SimulatedBridge live;
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    vrktest::WindowOnBridge app;
    QVERIFY(app.pair(live.info(), live.bridgeCredentials()));
    pellanor::V1Datastore &classic = app.model.v1Stores().store(app.model.current()->id());
    const auto open = [&](AppSection section) {
        return app.openShown(section) && QTest::qWaitFor([&] { return !classic.isLoading(); }) && app.settle();
    };

    QStringList faults;
    QStringList tried;
    const QString opened = u"right after it opened"_s;
    // Clicks the toggle when the sight says the click is due, then judges it at rest.
    const auto clickAndJudge = [&](const QString &where, const QString &what, const toggleWalk::Inspector &inspector,
                                   toggleWalk::Sight &sight) {
        if (!QTest::qWaitFor([&] { return sight.isDue() || !inspector.side->isSliding(); })) {
            faults << where + u", "_s + what + u": the pane never came to rest"_s;
            return;
        }
        sight.dueNow(what == opened ? u"as soon as its screen was made"_s : u"with the pane at rest"_s);
        const bool seenOpen = sight.seenOpen();
        QTest::mouseClick(inspector.toggle, Qt::LeftButton, {}, inspector.toggle->rect().center());
        if (!toggleWalk::rest(app, inspector, sight)) {
            faults << where + u", "_s + what + u": the toggle and the pane were never drawn as they are"_s;
            return;
        }
        const bool isOpen = inspector.side->isPresented();
        const bool checked = !inspector.toggle->isCheckable() || inspector.toggle->isChecked() == isOpen;
        if (isOpen == seenOpen || !checked || (isOpen && !toggleWalk::holdsContent(*inspector.side))) {
            faults << u"%1, %2, clicked %3: the user saw it %4; after the click the pane is %5%6, the toggle %7"_s.arg(
                where, what, sight.when(), seenOpen ? u"open"_s : u"closed"_s, isOpen ? u"open"_s : u"closed"_s,
                isOpen && !toggleWalk::holdsContent(*inspector.side) ? u" and empty"_s : QString(),
                inspector.toggle->isChecked() ? u"checked"_s : u"unchecked"_s);
        }
    };
    const auto close = [&](const toggleWalk::Inspector &inspector) {
        toggleWalk::Sight sight(inspector, toggleWalk::Sight::Due::atBuild);
        if (inspector.side->isPresented()) {
            QTest::mouseClick(inspector.toggle, Qt::LeftButton, {}, inspector.toggle->rect().center());
        }
        return toggleWalk::rest(app, inspector, sight) && !inspector.side->isPresented();
    };

    for (const AppSection section : vantrelisk::allSections()) {
        const QString where = vantrelisk::sectionTitle(section);
        QVERIFY2(open(section), qPrintable(where));
        QWidget *detail = toggleWalk::detailOf(app);
        const toggleWalk::Inspector inspector = toggleWalk::inspectorOf(detail);
        if (!inspector.toggle || !inspector.side) {
            continue;
        }
        tried << where;

        // A row chosen with the inspector closed brings it out in some sections: the click on the toggle comes
        // while the pane is filled, or while it slides.
        for (const auto &[due, nth] : { std::pair { toggleWalk::Sight::Due::atBuild, 1 },
                 std::pair { toggleWalk::Sight::Due::whileSliding, 2 } }) {
            QVERIFY2(close(inspector), qPrintable(where));
            toggleWalk::Sight sight(inspector, due);
            const QString chose = toggleWalk::choose(detail, inspector, nth);
            if (chose.isEmpty()) {
                continue;
            }
            clickAndJudge(where, u"after choosing "_s + chose, inspector, sight);
            // Whatever it was, the pane opened later holds what was chosen.
            if (!inspector.side->isPresented()) {
                QTest::mouseClick(inspector.toggle, Qt::LeftButton, {}, inspector.toggle->rect().center());
                if (!toggleWalk::rest(app, inspector, sight) || !toggleWalk::holdsContent(*inspector.side)) {
                    faults << where + u", after choosing "_s + chose + u": opened again, the pane is empty"_s;
                }
            }
            QVERIFY(app.settle());
        }

        // Right after the section opens: as soon as its screen is made, while it fades in.
        const AppSection other = section == AppSection::overview ? AppSection::rooms : AppSection::overview;
        QVERIFY2(open(other), qPrintable(where));
        QVERIFY2(app.open(section), qPrintable(where));
        const toggleWalk::Inspector again = toggleWalk::inspectorOf(toggleWalk::detailOf(app));
        QVERIFY2(again.toggle && again.side, qPrintable(where));
        toggleWalk::Sight sight(again, toggleWalk::Sight::Due::atFirstSight);
        clickAndJudge(where, opened, again, sight);
        QVERIFY(app.settle());
    }

    for (const AppSection section :
        { AppSection::lights, AppSection::effects, AppSection::schedules, AppSection::devices, AppSection::rules }) {
        QVERIFY2(tried.contains(vantrelisk::sectionTitle(section)), qPrintable(tried.join(u", "_s)));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(u"\n"_s + faults.join(u"\n"_s)));
}

VRK_TEST_MAIN(TestInspectorToggle)
#include "TestInspectorToggle.moc"
