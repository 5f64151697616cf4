#pragma once

class QSettings;

namespace pellanor
{
class BridgeConnection;
class Clock;
}

namespace vantrelisk
{

class AppModel;
class ScreenRegistry;

// What a screen or sheet is handed when it is built: the bridge it shows, the application model (requests to other
// screens, the System navigator, the split settings), the clock of its timed work and the running profile's settings.
// The connection and the model outlive the screen.
struct ScreenContext
{
    pellanor::BridgeConnection &connection;
    AppModel &model;
    pellanor::Clock &clock;
    QSettings &settings;
    const ScreenRegistry *registry = nullptr; // the feature folders' screens, for views that embed another's
};

}
