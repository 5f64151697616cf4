#pragma once

#include <QString>

class QMessageBox;

namespace vantrelisk
{

// Spaces and tabs removed from both ends; line breaks stay.
QString trimmedSpacesAndTabs(const QString &text);

// A message box's texts as plain text: they carry names that come from the bridge.
void setPlainMessageTexts(QMessageBox &box);

}
