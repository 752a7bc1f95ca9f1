// Answers the file-open dialog from a queue (cancel when the queue is empty) and records every
// showing with its title, filter and the initial folder it had.
#pragma once

#include "core/FileDialog.h"

#include <QList>

#include <deque>

struct DialogShowing {
    QString title;
    QString filter;
    QString initialFolder;
};

class FakeFileDialog : public FileDialog {
public:
    void setInitialFolder(const QString& folder) override { initialFolder = folder; }
    ChosenFile showOpen(const QString& title, const QString& filter) override {
        showings.append({title, filter, initialFolder});
        if (answers.empty())
            return {};
        const ChosenFile chosen = answers.front();
        answers.pop_front();
        return chosen;
    }

    QString initialFolder;
    QList<DialogShowing> showings;
    std::deque<ChosenFile> answers;
};
