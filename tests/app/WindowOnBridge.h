#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "app/AppContext.h"
#include "app/FeatureScreens.h"
#include "app/LaunchServices.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/SectionHost.h"
#include "features/scenes/gallery/SceneGallery.h"
#include "pellanor/store/AppSupport.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/v1/V1Datastore.h"
#include "shell/AppSection.h"
#include "shell/PageJob.h"
#include "support/AppWorld.h"
#include "support/DrainPostedEvents.h"
#include "support/Simulator.h"

namespace vrktest
{

// The rows that hold no others and can be chosen, in order, each as its first cell.
inline std::vector<QModelIndex> selectableLeaves(const QAbstractItemModel &model, const QModelIndex &parent = {})
{
    std::vector<QModelIndex> found;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (model.rowCount(index) > 0) {
            const std::vector<QModelIndex> inner = selectableLeaves(model, index);
            found.insert(found.end(), inner.begin(), inner.end());
        } else if (model.flags(index) & Qt::ItemIsSelectable) {
            found.push_back(index);
        }
    }
    return found;
}

// The top-level windows shown now.
inline QSet<QWidget *> shownWindows()
{
    QSet<QWidget *> shown;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            shown.insert(window);
        }
    }
    return shown;
}

// The windows shown now that were not before, menus and Qt's own file dialogs left out: the sheets a click opened.
inline QList<QPointer<QWidget>> newWindows(const QSet<QWidget *> &before)
{
    QList<QPointer<QWidget>> opened;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !before.contains(window) && !qobject_cast<QFileDialog *>(window)
            && !window->inherits("QMenu")) {
            opened << window;
        }
    }
    return opened;
}

// Opens, one at a time, each sheet the page offers with an enabled "…" button, hands every window the click opened
// to `visit` with the button's text, and closes them again.
inline void forEachSheet(QWidget &page, const std::function<void(QWidget &sheet, const QString &title)> &visit)
{
    QList<QPointer<QAbstractButton>> buttons;
    for (QAbstractButton *button : page.findChildren<QAbstractButton *>()) {
        if (button->isVisible() && button->isEnabled() && button->text().endsWith(u'\u2026')) {
            buttons << button;
        }
    }
    for (const QPointer<QAbstractButton> &button : std::as_const(buttons)) {
        if (!button || !button->isVisible()) {
            continue;
        }
        const QString title = button->text();
        const QSet<QWidget *> before = shownWindows();
        button->click();
        drainEvents();
        const QList<QPointer<QWidget>> opened = newWindows(before);
        for (const QPointer<QWidget> &sheet : opened) {
            if (sheet) {
                visit(*sheet, title);
            }
        }
        for (const QPointer<QWidget> &sheet : opened) {
            if (sheet) {
                sheet->close();
            }
        }
        drainEvents();
    }
}

// Opens the list of every pop-up shown in `page`, one at a time, with the pointer over its second entry, hands the
// open list's window to `visit` with the pop-up's name, and closes it again. Returns a line for each pop-up whose
// list did not open.
inline QStringList forEachOpenPopUp(QWidget &page, const std::function<void(QWidget &list, const QString &name)> &visit)
{
    QStringList shut;
    QList<QPointer<QComboBox>> boxes;
    for (QComboBox *box : page.findChildren<QComboBox *>()) {
        if (box->isVisible() && box->isEnabled() && box->count() > 0 && box->window() == page.window()) {
            boxes << box;
        }
    }
    for (const QPointer<QComboBox> &box : std::as_const(boxes)) {
        if (!box || !box->isVisible()) {
            continue;
        }
        const QString name = box->accessibleName().isEmpty() ? box->objectName() : box->accessibleName();
        box->showPopup();
        QAbstractItemView *list = box->view();
        if (!QTest::qWaitFor([&] { return list->isVisible(); })) {
            shut << QStringLiteral("the list of the pop-up \u201C%1\u201D did not open").arg(name);
            continue;
        }
        if (box->count() > 1) {
            const QRect second = list->visualRect(box->model()->index(1, box->modelColumn()));
            if (list->viewport()->rect().contains(second.center())) {
                QTest::mouseMove(list->viewport(), second.center());
            }
        }
        drainEvents();
        visit(*list->window(), name);
        if (box) {
            box->hidePopup();
        }
        drainEvents();
    }
    return shut;
}

// The home fixture (and its classic state) with every resource's and classic record's name passed through `rename`,
// written into `dir` as the simulator's state: a walk that reads how names show.
inline vantrelisk::sim::BridgeSimulator::Options renamedHome(
    const QTemporaryDir &dir, const std::function<QString(const QString &)> &rename)
{
    QFile homeFile(QStringLiteral(VRK_FIXTURES_DIR "/home.json"));
    homeFile.open(QIODevice::ReadOnly);
    QJsonObject home = QJsonDocument::fromJson(homeFile.readAll()).object();
    QJsonArray data = home.value(QStringLiteral("data")).toArray();
    for (QJsonValueRef item : data) {
        QJsonObject resource = item.toObject();
        QJsonObject metadata = resource.value(QStringLiteral("metadata")).toObject();
        if (metadata.contains(QStringLiteral("name"))) {
            metadata.insert(QStringLiteral("name"), rename(metadata.value(QStringLiteral("name")).toString()));
            resource.insert(QStringLiteral("metadata"), metadata);
        }
        item = resource;
    }
    home.insert(QStringLiteral("data"), data);
    QFile classicFile(QStringLiteral(VRK_FIXTURES_DIR "/classic.json"));
    classicFile.open(QIODevice::ReadOnly);
    QJsonObject classic = QJsonDocument::fromJson(classicFile.readAll()).object();
    for (const QString &kind : { QStringLiteral("rules"), QStringLiteral("schedules"), QStringLiteral("sensors") }) {
        QJsonObject records = classic.value(kind).toObject();
        for (auto record = records.begin(); record != records.end(); ++record) {
            QJsonObject fields = record->toObject();
            fields.insert(QStringLiteral("name"), rename(fields.value(QStringLiteral("name")).toString()));
            *record = fields;
        }
        classic.insert(kind, records);
    }
    vantrelisk::sim::BridgeSimulator::Options options;
    options.stateFile = dir.filePath(QStringLiteral("home.json"));
    options.classicStateFile = dir.filePath(QStringLiteral("classic.json"));
    for (const auto &[path, object] :
        { std::pair { options.stateFile, home }, std::pair { options.classicStateFile, classic } }) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(object).toJson());
    }
    return options;
}

// A simulator's state file holding `home` (a "/clip/v2/resource" answer, as home-gen writes it), in `dir`.
inline vantrelisk::sim::BridgeSimulator::Options homeInFile(const QTemporaryDir &dir, const std::string &home)
{
    vantrelisk::sim::BridgeSimulator::Options options;
    options.stateFile = dir.filePath(QStringLiteral("home.json"));
    QFile file(options.stateFile);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::fromStdString(home));
    }
    return options;
}

// The program's main window with every screen registered, as the walks through all sections use it: paired with a
// bridge, at the default window size, each section opened as the user opens it.
class WindowOnBridge
{
public:
    WindowOnBridge()
        : model(world.loadModel())
        , context(model, world.clock)
        , support(world.folder.filePath(QStringLiteral("support")))
        , window(withScreens(context, support, world), services)
    {
    }

    // Shows the window on the bridge and waits for its first full sync; false (with a warning) when it never came.
    bool pair(const pellanor::BridgeInfo &info, const pellanor::BridgeCredentials &credentials, int timeoutMs = 5000)
    {
        model.addPairedBridge(info, credentials);
        window.resize(1100, 720);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) {
            qWarning("the window was not shown");
            return false;
        }
        pellanor::BridgeConnection *bridge = model.current();
        const bool synced = QTest::qWaitFor(
            [&] { return bridge->lastFullSync().has_value() && bridge->status().isConnected(); }, timeoutMs);
        if (!synced) {
            qWarning("the bridge did not connect");
        }
        return synced;
    }

    // Selects the section and waits until its screen is made; false (with a warning) when it never was.
    bool open(vantrelisk::AppSection section)
    {
        model.setSelectedSection(section);
        world.clock.advance(vantrelisk::DeferredSection::mountDelay);
        const bool mounted = QTest::qWaitFor([&] {
            auto *deferred = qobject_cast<vantrelisk::DeferredSection *>(
                window.rootView()->splitView()->detail()->host()->content());
            return deferred && deferred->isMounted();
        });
        if (!mounted) {
            qWarning("%s did not mount", qPrintable(vantrelisk::sectionTitle(section)));
        }
        return mounted;
    }

    // Opens a section and waits until its screen has faded in: while it fades, it is drawn through an image that
    // hides what it paints.
    bool openShown(vantrelisk::AppSection section)
    {
        if (!open(section)) {
            return false;
        }
        auto *deferred = qobject_cast<vantrelisk::DeferredSection *>(
            window.rootView()->splitView()->detail()->host()->content());
        const bool shown = QTest::qWaitFor([&] {
            const auto screens = deferred->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
            return std::none_of(screens.begin(), screens.end(), [](QWidget *s) { return s->graphicsEffect(); });
        });
        if (!shown) {
            qWarning("%s did not fade in", qPrintable(vantrelisk::sectionTitle(section)));
        }
        testsupport::drainPostedEvents();
        return shown;
    }

    // Waits until what the screens started has come to rest, in place of a guess at how long that takes: every
    // write asked of the bridge sent and answered, no page job running, the classic state not being read, no
    // watcher holding a change back, and what all that queued handled. False (with a warning) when it never rests.
    bool settle(int timeoutMs = 10'000)
    {
        pellanor::BridgeConnection *bridge = model.current();
        const auto running = [](const QObject &owner) {
            const auto jobs = owner.findChildren<vantrelisk::PageJob *>();
            return std::any_of(
                jobs.begin(), jobs.end(), [](const vantrelisk::PageJob *job) { return job->isRunning(); });
        };
        const auto resting = [&] {
            if (bridge) {
                if (!bridge->scheduler().isIdle() || bridge->scheduler().pendingCount() > 0 || running(*bridge)) {
                    return false;
                }
                const pellanor::V1Datastore &classic = model.v1Stores().store(bridge->id());
                if (classic.isLoading() || running(classic)) {
                    return false;
                }
            }
            if (running(model)) {
                return false;
            }
            for (const QWidget *root : QApplication::topLevelWidgets()) {
                for (const auto *watcher : root->findChildren<pellanor::ConnectionWatcher *>()) {
                    if (watcher->isPending()) {
                        return false;
                    }
                }
            }
            return true;
        };
        const bool rested = QTest::qWaitFor(
            [&] {
                testsupport::drainPostedEvents();
                return resting();
            },
            timeoutMs);
        if (!rested) {
            qWarning("the screens did not come to rest");
        }
        return rested;
    }

    // Selects row `row` of every list shown in the section's detail, as a click would; false when none has it.
    bool selectRow(int row)
    {
        QWidget *detail = window.rootView()->splitView()->detail();
        bool chose = false;
        for (QAbstractItemView *view : detail->findChildren<QAbstractItemView *>()) {
            if (view->isVisibleTo(detail) && view->model() && view->model()->rowCount() > row) {
                view->setCurrentIndex(view->model()->index(row, 0));
                chose = true;
            }
        }
        return chose;
    }

    // Chooses the first of what the section's detail offers to choose, as a click would: row 0 of each list, the
    // first selectable row, and the first card whose click chooses it (a scene in the gallery, an effect, a smart
    // scene, a light's tile). Cards whose click acts (recalls a scene, switches a light) are left alone: that write
    // is the user's. Returns what it chose, for messages; empty when there was nothing.
    QStringList chooseFirst()
    {
        QWidget *detail = window.rootView()->splitView()->detail();
        QStringList chose;
        if (selectRow(0)) {
            chose << QStringLiteral("the first rows");
        }
        for (QAbstractButton *button : detail->findChildren<QAbstractButton *>()) {
            if (button->inherits("vantrelisk::AutoSelectableRow") && button->isVisibleTo(detail)) {
                button->click();
                chose << QStringLiteral("the first selectable row");
                break;
            }
        }
        if (auto *gallery = detail->findChild<vantrelisk::SceneGalleryCanvas *>();
            gallery && gallery->isVisibleTo(detail)) {
            for (const vantrelisk::SceneGroupSection &section : gallery->shownSections()) {
                const QRectF card
                    = section.scenes.empty() ? QRectF() : gallery->cardRect(section.scenes.front().get().id);
                if (!card.isEmpty()) {
                    QTest::mouseClick(gallery->viewport(), Qt::LeftButton, {}, card.center().toPoint());
                    chose << QStringLiteral("the first scene card");
                    break;
                }
            }
        }
        for (const char *kind :
            { "vantrelisk::EffectCard", "vantrelisk::SmartSceneCard", "vantrelisk::HomeLightTile" }) {
            for (QWidget *card : detail->findChildren<QWidget *>()) {
                if (card->inherits(kind) && card->isVisibleTo(detail)) {
                    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
                    chose << QStringLiteral("the first ") + QString::fromLatin1(kind).mid(12);
                    break;
                }
            }
        }
        return chose;
    }

private:
    // The registry holds every screen before the window that shows them is made.
    static vantrelisk::AppContext &withScreens(
        vantrelisk::AppContext &context, const pellanor::AppSupport &support, ModelWorld &world)
    {
        vantrelisk::registerFeatureScreens(context.registry, support, world.sensorHistory);
        return context;
    }

    // Declared first, so it goes last: once the window, the model and their connections are gone, the wake-ups they
    // left queued run and free what waited on them (a run loop, an event stream's coroutines), so no walk ends with
    // work that would read as a leak, whether or not its test drains after each case.
    struct DrainAtEnd
    {
        DrainAtEnd() = default;
        DrainAtEnd(const DrainAtEnd &) = delete;
        DrainAtEnd &operator=(const DrainAtEnd &) = delete;
        ~DrainAtEnd() { testsupport::drainPostedEvents(); }
    };
    DrainAtEnd drainAtEnd;

public:
    ModelWorld world;
    vantrelisk::AppModel &model;
    vantrelisk::AppContext context;
    const pellanor::AppSupport support;
    vantrelisk::LaunchServices services;
    vantrelisk::MainWindow window;
};

}
