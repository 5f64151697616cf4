#pragma once

namespace vantrelisk
{

class ScreenRegistry;

// Offers the pages that make scenes from an image, a colour harmony or a file, and the save-current and duplicate
// sheets.
void registerSceneCreateScreens(ScreenRegistry &registry);

}
