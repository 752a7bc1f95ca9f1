// The file-open dialog of the platform: an initial folder, shown modally with a title and a
// filter, returning the full path and the title (name without folders) of the file chosen.
#pragma once

#include <QString>

// The file the user chose; both texts are empty when the user cancelled.
struct ChosenFile {
    QString path;
    QString title;
};

class FileDialog {
public:
    virtual ~FileDialog() = default;
    // The folder the next dialog opens in; empty lets the platform choose.
    virtual void setInitialFolder(const QString& folder) = 0;
    // Shows the dialog modally, its file name empty. `filter` holds "description|pattern"
    // pairs, e.g. "Firmware File (*.hex)|*.hex".
    virtual ChosenFile showOpen(const QString& title, const QString& filter) = 0;
};
