#include "widgets/QtFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

QStringList qtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts.at(i);
        const QString patterns = QString(parts.at(i + 1)).replace(u';', u' ');
        // Qt takes the patterns from the parentheses at the end of the description.
        if (description.endsWith(u'(' + patterns + u')'))
            out << description;
        else
            out << description + QStringLiteral(" (") + patterns + u')';
    }
    return out;
}

ChosenFile QtFileDialog::showOpen(const QString& title, const QString& filter) {
    // A fresh dialog each time: without an initial folder Qt opens it in the folder last
    // visited, which is where a technician expects the next one.
    QFileDialog dialog(owner_, title);
    // Qt's own dialog matches patterns in any letter case; a desktop's native one may not.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive); // stated, not left to a default
    dialog.setNameFilters(qtNameFilters(filter));
    if (!initialFolder_.isEmpty())
        dialog.setDirectory(initialFolder_);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().constFirst();
    return {path, QFileInfo(path).fileName()};
}
