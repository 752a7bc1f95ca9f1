// The career list: the five most recently used firmware files, most recent first, and the
// numbered File menu entries MnuFileCar (0) to (4) with the separator SepaFC that show it.
#pragma once

#include "core/RunState.h"

#include <QString>

// The main-window controls the career list changes. The main window implements it.
class CareerView {
public:
    virtual ~CareerView() = default;
    virtual void setLoadTimeVisible(bool on) = 0;                        // LblLoadTime
    virtual void showCareerEntry(int index, const QString& caption) = 0; // MnuFileCar (index)
    virtual void hideCareerEntry(int index) = 0;                         // MnuFileCar (index)
    virtual void setCareerSeparatorVisible(bool on) = 0;                 // SepaFC
};

// The name of a path without its folders, with blanks trimmed: "/fw/new.hex" -> "new.hex".
// A text without "/" is returned unchanged.
QString nameWithoutFolders(const QString& path);

// Caption of career entry `entry` (1 to 5): "&", the digit, ") " and the name without folders.
QString careerCaption(int entry, const QString& path);

// Enters FirmwarePath at the front of the list (not while Starting is set: then the list stays
// as read) and shows the entries 1 to CareerCount and SepaFC.
void Career_File_Set(RunState& state, CareerView& view);

// Clear C&areer: hides LblLoadTime, empties the list and hides its menu entries and SepaFC.
// The selected firmware file is not affected.
void clearCareer(RunState& state, CareerView& view);
