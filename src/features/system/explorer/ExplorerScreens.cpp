#include "features/system/explorer/ExplorerScreens.h"

#include <memory>

#include "features/system/explorer/APIExplorerView.h"
#include "features/system/explorer/SysExplorerStore.h"
#include "pellanor/store/AppSupport.h"
#include "shell/ScreenContext.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerExplorerScreens(ScreenRegistry &registry, const pellanor::AppSupport &support)
{
    // One store for the run, read when the explorer is first shown; a send that outlives its screen still
    // records its history here.
    auto store = std::make_shared<std::unique_ptr<SysExplorerStore>>();
    registry.addScreen(AppSection::explorer,
        [store, path = support.filePath(SysExplorerStore::fileName)](const ScreenContext &context) -> QWidget * {
            if (!*store) {
                *store = std::make_unique<SysExplorerStore>(path);
            }
            return new APIExplorerView(context, **store);
        });
}

}
