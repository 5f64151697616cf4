#pragma once

#include <QString>

namespace vantrelisk
{

// A text for a menu item, an action or a button: every "&" doubled, so a name such as "Bed & Study" shows as
// written instead of marking the next letter as a mnemonic.
QString menuText(const QString &text);

// A name set off as an isolated run (U+2068 FIRST STRONG ISOLATE … U+2069 POP DIRECTIONAL ISOLATE) for a line
// composed around it: a right-to-left name then neither pulls the numbers beside it into its run nor is pulled
// into theirs.
QString isolated(const QString &name);

}
