// Records the state of the controls that file selection and the career list change: the file
// labels, the load controls and the five career menu entries with SepaFC.
#pragma once

#include "settings/FirmwareSelection.h"

#include <QStringList>

#include <array>

class FakeFirmwareView : public FirmwareView {
public:
    void setLoadTimeVisible(bool on) override { loadTimeVisible = on; }
    void showCareerEntry(int index, const QString& caption) override {
        captions[index] = caption;
        shown[index] = true;
    }
    void hideCareerEntry(int index) override { shown[index] = false; }
    void setCareerSeparatorVisible(bool on) override { separatorVisible = on; }
    void setFileName(const QString& text) override { fileName = text; }
    void setFileSize(const QString& text) override { fileSize = text; }
    void setFileSizeVisible(bool on) override { fileSizeVisible = on; }
    void setStartEnabled(bool on) override { startEnabled = on; }
    void setSerialNoControlsEnabled(bool on) override { serialNoEnabled = on; }

    // Captions of the entries that are shown, in menu order.
    QStringList shownCaptions() const {
        QStringList out;
        for (int i = 0; i < 5; ++i)
            if (shown[i])
                out << captions[i];
        return out;
    }

    bool loadTimeVisible = true, separatorVisible = false;
    std::array<QString, 5> captions{"&1) File", "&2) File", "&3) File", "&4) File", "&5) File"};
    std::array<bool, 5> shown{};
    QString fileName = "-----", fileSize = "Size";
    bool fileSizeVisible = false, startEnabled = false, serialNoEnabled = false;
};
