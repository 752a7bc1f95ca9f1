// The main window on the fake clock: the real window and its load sequence over a scriptable
// link for every interface, recording messages, pointer and file dialog. Applying the serial
// line settings and shutting the port access down are recorded among the link's steps. It
// runs in a temporary working directory, so nothing the window writes lands beside the tests.
#pragma once

#include "FakeClock.h"
#include "FakeEventPump.h"
#include "FakeFileDialog.h"
#include "FakeMessages.h"
#include "FakePointer.h"
#include "FakeTransport.h"
#include "core/LinkCore.h"
#include "ui/Main.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>

struct MainRig {
    MainRig() {
        QDir::setCurrent(workDir.path());
        for (int kind = 1; kind <= 4; ++kind)
            link.setTransport(kind, &transport);
        link.setReplyOperations(&transport);
    }
    ~MainRig() { QDir::setCurrent(previousDir); }

    template <class T = QWidget> T* control(const char* name) {
        return window.findChild<T*>(QString::fromLatin1(name));
    }
    QAction* item(const char* name) { return control<QAction>(name); }

    QString previousDir = QDir::currentPath();
    QTemporaryDir workDir;
    FakeClock clock;
    FakeEventPump pump{clock};
    Pacer pacer{clock, pump};
    Shared shared;
    FakeMessages messages;
    FakePointer pointer;
    FakeTransport transport{shared, clock};
    LinkCore link{shared, messages};
    FakeFileDialog fileDialog;
    Main window{shared,
                pacer,
                link,
                messages,
                pointer,
                {.fileDialog = fileDialog,
                 .applyLineSettings =
                     [this](const InterfaceSetting&) { transport.steps << "apply line settings"; },
                 .shutdownPortAccess = [this] { transport.steps << "shut port access down"; }}};
};
