#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "app/OnboardingView.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/SheetDialog.h"

class QSplitter;
class QStackedLayout;

namespace vantrelisk
{

struct AppContext;
class BridgeRepairPresenter;
class ErrorToasts;
class SectionHost;
class Sidebar;

// The detail column of one bridge: its section host with its error toasts over the bottom edge.
class DetailColumn final : public QWidget
{
    Q_OBJECT

public:
    DetailColumn(AppContext &context, pellanor::BridgeConnection &bridge, QWidget *parent = nullptr);

    pellanor::BridgeConnection *bridge() const { return m_bridge; }
    SectionHost *host() const { return m_host; }
    ErrorToasts *toasts() const { return m_toasts; }

private:
    QPointer<pellanor::BridgeConnection> m_bridge;
    SectionHost *m_host;
    ErrorToasts *m_toasts;
};

// The working window: the sidebar and the detail column of the current bridge, with every sheet a screen can
// ask for through the model.
class MainSplitView final : public QWidget
{
    Q_OBJECT

public:
    explicit MainSplitView(AppContext &context, QWidget *parent = nullptr);

    Sidebar *sidebar() const { return m_sidebar; }
    QSplitter *splitter() const { return m_splitter; }
    // The column of the current bridge, or none while the "No bridge selected" panel shows.
    DetailColumn *detail() const { return m_detail; }
    BridgeRepairPresenter *repair() const { return m_repair; }
    SheetDialog *sharedSheet() const { return m_sheet; }

private:
    void followCurrent();
    void followSheets();
    void openSheet(const QString &identity, const QString &name, QWidget *content);
    void closeSheet();
    void sheetClosed(const QString &identity);

    AppContext &m_context;
    QSplitter *m_splitter;
    Sidebar *m_sidebar;
    QStackedLayout *m_detailStack;
    QWidget *m_detailContent = nullptr;
    QPointer<DetailColumn> m_detail;
    QPointer<pellanor::BridgeConnection> m_detailFor;
    BridgeRepairPresenter *m_repair;
    QPointer<SheetDialog> m_sheet;
    QString m_sheetIdentity;
};

// The main window's whole content: onboarding while no bridge is paired, else the split view; and the
// add-bridge sheet over either.
class RootView final : public QWidget
{
    Q_OBJECT

public:
    explicit RootView(AppContext &context, QWidget *parent = nullptr);

    OnboardingView *onboarding() const { return m_onboarding; }
    MainSplitView *splitView() const { return m_split; }
    SheetDialog *addBridgeSheet() const { return m_addBridge; }
    // The alert of the oldest notice, while one is shown.
    QMessageBox *noticeAlert() const { return m_noticeAlert; }

private:
    void followConnections();
    void followAddingBridge();
    void followNotices();

    AppContext &m_context;
    QStackedLayout *m_stack;
    QPointer<OnboardingView> m_onboarding;
    QPointer<MainSplitView> m_split;
    QPointer<SheetDialog> m_addBridge;
    QPointer<QMessageBox> m_noticeAlert;
};

}
