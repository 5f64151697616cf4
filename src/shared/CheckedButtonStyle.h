#pragma once

namespace vantrelisk
{

// Puts the desktop's own style behind one that shows a checked push or tool button (a segment of "Scenes | Smart
// Scenes", a filter) as checked in a dark palette too: the stock style shades its face a little darker, which on a
// dark button is hardly seen. Light palettes are drawn as the desktop draws them. It also draws every chosen row of a
// list, table or tree, and a menu's entry under the pointer, on the selection fill (`selectionFill`) in white, outlines
// a view's current item instead of washing it with a paler tint, ends a pop-up's cut entry with an ellipsis, and lets
// a menu taller than the screen scroll instead of spreading into columns, and has every label that does not say its
// text is markup show it as plain text. Once per application; again does nothing.
void installCheckedButtonStyle();

}
