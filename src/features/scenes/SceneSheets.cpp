#include "features/scenes/SceneSheets.h"

#include <QDialog>
#include <QPointer>

#include "shared/EmptyState.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

QWidget *placeholder(QDialog &sheet, const QString &title, const QString &symbol)
{
    QPointer<QDialog> owner(&sheet);
    auto *page = new EmptyState(title, symbol, u"This screen is not available yet."_s, EmptyState::Style::page,
        EmptyStateAction { .title = u"Close"_s, .help = {}, .isEnabled = true, .action = [owner] {
                              if (owner) {
                                  owner->reject();
                              }
                          } });
    page->setObjectName(u"sceneSheetPlaceholder"_s);
    return page;
}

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

QWidget *makeSceneFlowSheet(QDialog &sheet, const SceneRoute &route, pellanor::BridgeConnection &)
{
    sheet.setWindowTitle(sceneRouteTitle(route));
    return placeholder(sheet, sceneRouteTitle(route), u"paintpalette"_s);
}

QWidget *makeSceneSheet(QDialog &sheet, const SceneSheet &which, ScenesModel &, pellanor::BridgeConnection &)
{
    sheet.setWindowTitle(sceneSheetTitle(which));
    return placeholder(sheet, sceneSheetTitle(which),
        which.kind == SceneSheet::Kind::saveCurrent ? u"camera.metering.matrix"_s : u"plus.square.on.square"_s);
}

}
