#pragma once

#include <optional>

#include <QMessageBox>
#include <QPointer>
#include <QString>

#include "shell/AppRequests.h"

namespace vantrelisk
{

class AppModel;
struct AppContext;
class SheetDialog;

// "Remove " and the bridge's name, or the word "bridge" when no connection has the pending id.
QString removalTitle(const AppModel &model);
QString removalMessage();

// Presents the repair sheet that the model's `bridgeRepair` asks for and the confirmation of the removal that
// `pendingBridgeRemoval` asks for, over `window`. Closing either clears its field.
class BridgeRepairPresenter final : public QObject
{
    Q_OBJECT

public:
    BridgeRepairPresenter(AppContext &context, QWidget *window);
    ~BridgeRepairPresenter() override;

    SheetDialog *sheet() const { return m_sheet; }
    QMessageBox *removalConfirmation() const { return m_removal; }

private:
    void followRepair();
    void followRemoval();
    void closeSheet();

    AppContext &m_context;
    QWidget *m_window;
    QPointer<SheetDialog> m_sheet;
    std::optional<BridgeRepair> m_shown;
    QPointer<QMessageBox> m_removal;
};

}
