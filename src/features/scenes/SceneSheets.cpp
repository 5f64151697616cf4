/*
 * Shows the scenes navigation as stacked pages and puts scene flows and scene-making sheets into
 * dialogs. The model's path is the source of truth: Back or a finished job changes it, pathChanged
 * follows, and SceneStack adds or drops pages to match. A flow sheet has its own model, starts it
 * with one route and closes once that path is empty. Page and sheet contents come from the
 * ScreenRegistry, with a placeholder where it has none to give.
 */
#include "features/scenes/SceneSheets.h"

#include <QDialog>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "features/scenes/SceneBanner.h"
#include "features/scenes/ScenesModel.h"
#include "pellanor/scenes/SceneTransfer.h"
#include "shared/EmptyState.h"
#include "shell/ScreenRegistry.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

QWidget *scenePlaceholder(
    const QString &title, const QString &symbol, const QString &button, std::function<void()> leave)
{
    auto *page = new EmptyState(title, symbol, u"This screen is not available yet."_s, EmptyState::Style::page,
        EmptyStateAction { .title = button, .help = {}, .isEnabled = true, .action = std::move(leave) });
    page->setObjectName(u"sceneSheetPlaceholder"_s);
    return page;
}

QString routeSymbol(SceneRoute::Kind kind)
{
    switch (kind) {
    case SceneRoute::Kind::edit:
        return u"slider.horizontal.3"_s;
    case SceneRoute::Kind::diff:
        return u"arrow.left.arrow.right"_s;
    case SceneRoute::Kind::fromImage:
        return u"photo"_s;
    case SceneRoute::Kind::harmony:
        return u"circle.hexagongrid"_s;
    case SceneRoute::Kind::importFile:
        return u"square.and.arrow.down"_s;
    case SceneRoute::Kind::smartScene:
    case SceneRoute::Kind::smartEditor:
        return u"clock.badge"_s;
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // about a new kind left out.
    return u"paintpalette"_s;
}

QWidget *makeSceneRoutePage(const SceneRoute &route, ScenesModel &model, pellanor::BridgeConnection &connection,
    const ScreenRegistry *registry)
{
    // Both a missing registry and a null page from it end in the placeholder, so the caller gets a
    // widget for every route.
    QWidget *page = registry ? registry->makeScenePage(route.kind, route, model, connection) : nullptr;
    if (!page) {
        // The button's action may be called when the model has gone, hence the QPointer.
        QPointer<ScenesModel> owner(&model);
        page = scenePlaceholder(sceneRouteTitle(route), routeSymbol(route.kind),
            model.presentedInSheet() ? u"Close"_s : u"Back"_s, [owner] {
                if (owner) {
                    owner->pop();
                }
            });
    }
    page->setProperty("sceneRoute", sceneRouteTitle(route));
    return page;
}

}

// The root takes index 0 and is not listed in m_routes, so the stack holds one widget more than
// there are routes. The closing follow() builds the pages of a path that was set before the stack
// existed.
SceneStack::SceneStack(ScenesModel &model, pellanor::BridgeConnection &connection, const ScreenRegistry *registry,
    QWidget *root, QWidget *parent)
    : QStackedWidget(parent)
    , m_model(model)
    , m_connection(connection)
    , m_registry(registry)
{
    setObjectName(u"sceneStack"_s);
    addWidget(root);
    connect(&model, &ScenesModel::pathChanged, this, [this] { follow(); });
    follow();
}

// Keeps the common start of the old and new paths and rebuilds the rest. From A, B, C to A, D, one
// page is kept, C and then B are removed, and D is added; page A keeps its state.
void SceneStack::follow()
{
    const std::vector<SceneRoute> &path = m_model.path();
    // Pages still on the stack stay as they are; the others go.
    std::size_t keep = 0;
    while (keep < m_routes.size() && keep < path.size() && m_routes[keep] == path[keep]) {
        ++keep;
    }
    while (m_routes.size() > keep) {
        // The last widget belongs to the last route, and the loop ends at the latest when m_routes
        // is empty, so the root is not removed.
        QWidget *page = widget(count() - 1);
        removeWidget(page);
        // Deleted later because the change often starts from a click on this very page's Back
        // button, whose handler is still running.
        page->deleteLater();
        m_routes.pop_back();
    }
    for (std::size_t i = keep; i < path.size(); ++i) {
        addWidget(makeSceneRoutePage(path[i], m_model, m_connection, m_registry));
        m_routes.push_back(path[i]);
    }
    // The deepest page shows, or the root when the path is empty.
    setCurrentIndex(count() - 1);
}

QString sceneRouteTitle(const SceneRoute &route)
{
    switch (route.kind) {
    case SceneRoute::Kind::edit:
        return u"Edit Scene"_s;
    case SceneRoute::Kind::diff:
        return u"Compare Scene"_s;
    case SceneRoute::Kind::fromImage:
        return u"Scene from Image"_s;
    case SceneRoute::Kind::harmony:
        return u"Colour Harmony"_s;
    case SceneRoute::Kind::importFile:
        return u"Import Scenes"_s;
    case SceneRoute::Kind::smartScene:
        return u"Smart Scene"_s;
    case SceneRoute::Kind::smartEditor:
        return route.id ? u"Edit Smart Scene"_s : u"New Smart Scene"_s;
    }
    return {};
}

QString sceneSheetTitle(const SceneSheet &sheet)
{
    return sheet.kind == SceneSheet::Kind::saveCurrent ? u"Save Current Lights as Scene"_s : u"Duplicate Scene"_s;
}

// Returns the content for the caller to place in the sheet. The model is a child of that content
// and goes with it. Presentation, filter and path are set before the stack is built, because its
// first page is made in the constructor and reads them.
QWidget *makeSceneFlowSheet(
    QDialog &sheet, const SceneRoute &route, const SceneFlowOrigin &origin, const ScreenRegistry &registry)
{
    pellanor::BridgeConnection &connection = origin.connection;
    sheet.setWindowTitle(sceneRouteTitle(route));
    sheet.setMinimumSize(900, 640);
    sheet.resize(1040, 780);
    auto *content = new QWidget;
    content->setObjectName(u"sceneFlow"_s);
    auto *model = new ScenesModel(origin.settings, origin.clock, content);
    model->setObjectName(u"sceneFlowModel"_s);
    model->setPresentedInSheet(true);
    model->setGroupFilter(origin.groupID);
    model->setPath({ route });
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    // The root is a blank widget, since an empty path closes the sheet instead of showing a list.
    layout->addWidget(new SceneStack(*model, connection, &registry, new QWidget, content));
    SceneBanner::following(*model, *content);
    // The page beneath and its model can go while the sheet is open, so both are held weakly.
    QPointer<QDialog> owner(&sheet);
    QPointer<ScenesModel> presenter(origin.presenter);
    // Connected after the stack's own handler, so the stack has already dropped its pages when
    // this runs.
    QObject::connect(model, &ScenesModel::pathChanged, content, [owner, model, presenter] {
        if (!model->path().empty()) {
            return;
        }
        // This model's banner disappears with the sheet; passing it on lets the user still read
        // the result of a save that closed the flow.
        if (presenter && !model->banner().isEmpty()) {
            // The sheet goes: the page beneath says it.
            if (model->bannerIsFailure()) {
                presenter->flashFailure(model->banner());
            } else {
                presenter->flash(model->banner());
            }
        }
        if (owner) {
            owner->accept();
        }
    });
    // The connection and the registry are captured by reference and must outlive the content.
    QObject::connect(model, &ScenesModel::sheetChanged, content, [model, content, &connection, &registry] {
        // Clearing the sheet, as the finished handler below does, must not open another dialog.
        if (!model->sheet()) {
            return;
        }
        auto *inner = new QDialog(content->window());
        inner->setObjectName(u"sceneSheet"_s);
        inner->setAttribute(Qt::WA_DeleteOnClose);
        inner->setWindowModality(Qt::WindowModal);
        auto *innerLayout = new QVBoxLayout(inner);
        innerLayout->setContentsMargins(0, 0, 0, 0);
        innerLayout->addWidget(makeSceneSheet(*inner, *model->sheet(), *model, connection, &registry));
        QPointer<ScenesModel> guard(model);
        // finished comes for accept and reject alike, so the model forgets the sheet however it
        // was closed and can be asked for the same one again.
        QObject::connect(inner, &QDialog::finished, model, [guard] {
            if (guard) {
                guard->setSheet(std::nullopt);
            }
        });
        // Returns at once; the dialog blocks only its window and deletes itself on close.
        inner->open();
    });
    return content;
}

QWidget *makeSceneSheet(QDialog &sheet, const SceneSheet &which, ScenesModel &model,
    pellanor::BridgeConnection &connection, const ScreenRegistry *registry)
{
    sheet.setWindowTitle(sceneSheetTitle(which));
    if (QWidget *content = registry ? registry->makeSceneSheetContent(which.kind, sheet, which, model, connection)
                                    : nullptr) {
        return content;
    }
    QPointer<QDialog> owner(&sheet);
    // Rejects, since nothing was made.
    return scenePlaceholder(sceneSheetTitle(which), u"plus.square.on.square"_s, u"Close"_s, [owner] {
        if (owner) {
            owner->reject();
        }
    });
}

// The dialog comes back unshown, and the caller opens it. It deletes itself when closed, so a
// pointer kept for longer should be a QPointer.
QDialog *makeSceneSheetDialog(QWidget *window, const SceneSheet &which, ScenesModel &model,
    pellanor::BridgeConnection &connection, const ScreenRegistry *registry)
{
    auto *sheet = new QDialog(window);
    sheet->setObjectName(u"sceneSheet"_s);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeSceneSheet(*sheet, which, model, connection, registry));
    // Measured after the content is in: a hint of 250 gives a height of 320, one of 600 stays 600.
    sheet->resize(560, std::max(sheet->sizeHint().height(), 320));
    return sheet;
}

}
