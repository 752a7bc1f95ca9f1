/*
 * Keeps the list of recent firmware paths in order and mirrors it in the menu. Setting a file
 * first reorders the list in the run state, then redraws the filled entries from it; clearing
 * empties both. Slots count from 0 but captions from 1.
 */
#include "settings/CareerList.h"

#include "core/Numbers.h"

QString nameWithoutFolders(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : trimBlanks(path.mid(slash + 1));
}

QString careerCaption(int entry, const QString& path) {
    return u'&' + QString::number(entry) + QStringLiteral(") ") + nameWithoutFolders(path);
}

namespace {

void enterAtFront(RunState& r) {
    auto& list = r.CareerFile;
    if (r.CareerCount == 0) {
        list[0] = r.FirmwarePath;
        r.CareerCount = 1;
        return;
    }
    const QString wanted = r.FirmwarePath.toUpper();
    int found = 0; // entry number, 1-based; 0 when the path is not in the list
    for (int i = 1; i <= r.CareerCount; ++i) {
        if (list[i - 1].toUpper() == wanted) {
            found = i;
            break;
        }
    }
    if (found == 1)
        return; // already the most recent: even its letter case stays
    if (found == 0) {
        if (r.CareerCount == CareerSize)
            r.CareerCount = CareerSize - 1; // entry 5 is dropped
        // Copies from the back so that no path is overwritten before it has moved. With a full
        // list the count is now 4, so the last slot written is list[4].
        for (int i = r.CareerCount; i >= 1; --i)
            list[i] = list[i - 1];
        list[0] = r.FirmwarePath;
        ++r.CareerCount;
        return;
    }
    // Only the entries ahead of the found one move back, over its old slot: for found = 3, list[1]
    // goes to list[2] and list[0] to list[1]. The count stays the same.
    for (int i = found - 1; i >= 1; --i)
        list[i] = list[i - 1];
    list[0] = r.FirmwarePath;
}

} // namespace

void Career_File_Set(RunState& state, CareerView& view) {
    if (!isSet(state.Starting))
        enterAtFront(state);
    view.setCareerSeparatorVisible(true);
    for (int i = 1; i <= state.CareerCount; ++i)
        view.showCareerEntry(i - 1, careerCaption(i, state.CareerFile[i - 1]));
}

void clearCareer(RunState& state, CareerView& view) {
    view.setLoadTimeVisible(false);
    for (int i = 0; i < CareerSize; ++i) {
        state.CareerFile[i] = QString("");
        view.hideCareerEntry(i);
    }
    view.setCareerSeparatorVisible(false);
    state.CareerCount = 0;
}
