#pragma once

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "features/scenes/SceneBanner.h"

class QButtonGroup;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class AppModel;
class SceneCreateMenu;
class SceneFilterMenu;
class ScenesModel;
class ScreenRegistry;
struct ScreenContext;

// The root page of the Scenes section: the tab picker, the search field, the filter and create menus and the
// inspector toggle over the gallery or the smart scenes, and the confirmation that deletes a scene.
class ScenesHome final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScenesHome)

public:
    ScenesHome(ScenesModel &model, const ScreenContext &context, QWidget *parent = nullptr);

    QMessageBox *deleteConfirmation() const { return m_confirmation; }
    SceneFilterMenu &filterMenu() const { return *m_filterMenu; }
    SceneCreateMenu &createMenu() const { return *m_createMenu; }

    // "Delete “name”?": the scene's name while the store holds it, else "scene".
    static QString deleteTitle(const std::optional<std::string> &pendingID, pellanor::BridgeConnection &bridge);

private:
    void followTab();
    void askToDelete();

    ScenesModel &m_model;
    pellanor::BridgeConnection &m_connection;
    QButtonGroup *m_tabs = nullptr;
    QLineEdit *m_search = nullptr;
    SceneFilterMenu *m_filterMenu = nullptr;
    SceneCreateMenu *m_createMenu = nullptr;
    QToolButton *m_inspectorToggle = nullptr;
    QStackedWidget *m_content = nullptr;
    QPointer<QMessageBox> m_confirmation;
};

// The Scenes section: its model, the stack of scene pages over the Scenes home, the creation sheets, the export
// and import dialogs and the banner. Made anew for each bridge and each visit of the section.
class ScenesView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScenesView)

public:
    explicit ScenesView(const ScreenContext &context, QWidget *parent = nullptr);

    ScenesModel &model() const { return *m_model; }
    ScenesHome &home() const { return *m_home; }
    SceneBanner &banner() const { return *m_banner; }
    QFileDialog *exportDialog() const { return m_exportDialog; }
    QFileDialog *importDialog() const { return m_importDialog; }

    // Writes the file's text to `path`; false, and nothing written, when the text cannot be made or written.
    static bool writeExport(const QString &path, const QByteArray &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void presentSheet();
    void presentExport();
    void presentImport();

    AppModel &m_app;
    pellanor::BridgeConnection &m_connection;
    const ScreenRegistry *m_registry; // the scene pages and sheets; none shows placeholders
    ScenesModel *m_model = nullptr;
    ScenesHome *m_home = nullptr;
    SceneBanner *m_banner = nullptr;
    QPointer<QFileDialog> m_exportDialog;
    QPointer<QFileDialog> m_importDialog;
    QPointer<QDialog> m_sheet;
};

}
