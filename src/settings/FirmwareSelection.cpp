#include "settings/FirmwareSelection.h"

#include "core/Numbers.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

int64_t blockSizeOf(int64_t length) {
    return length / 100 + 110;
}

QString fileSizeCaption(int64_t length) {
    return signedText(length / 1000) + QStringLiteral("Kbytes");
}

void FirmwareSelection::MnuFileOpen_Click() {
    view_.setLoadTimeVisible(false);
    const ChosenFile chosen = dialog_.showOpen(QStringLiteral("Select the Firmware File"),
                                               QStringLiteral("Firmware File (*.hex)|*.hex"));
    dialog_.setInitialFolder(QString());
    if (chosen.path.isEmpty())
        return;
    view_.setFileName(chosen.title);
    state_.FirmwarePath = chosen.path;
    commonSteps();
}

void FirmwareSelection::MnuFileCar_Click(int index) {
    view_.setLoadTimeVisible(false);
    state_.FirmwarePath = state_.CareerFile[index];
    view_.setFileName(nameWithoutFolders(state_.FirmwarePath));
    commonSteps();
}

void FirmwareSelection::commonSteps() {
    // Only a regular file counts: a FIFO or device named *.hex would block the window when
    // the load reads it, and a file that cannot be opened cannot be loaded.
    const QFileInfo info(state_.FirmwarePath);
    QFile file(state_.FirmwarePath);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        refuse(); // the career list is left as it was
        return;
    }
    const int64_t length = file.size();
    file.close();

    view_.setFileSize(fileSizeCaption(length));
    const int64_t block = blockSizeOf(length);
    state_.BlockSize =
        static_cast<int32_t>(std::min<int64_t>(block, std::numeric_limits<int32_t>::max()));
    view_.setFileSizeVisible(true);
    view_.setStartEnabled(true);
    view_.setSerialNoControlsEnabled(true);
    // A file refused for its size still enters the career list.
    Career_File_Set(state_, view_);
    if (!firmwareSizeAccepted(length))
        refuse();
}

void FirmwareSelection::refuse() {
    messages_.show(MessageId::FileOpenFailed);
    view_.setFileName(QStringLiteral("-----"));
    view_.setFileSizeVisible(false);
    state_.FirmwarePath = QString("");
    state_.BlockSize = 0;
    view_.setStartEnabled(false);
    view_.setSerialNoControlsEnabled(false);
}
