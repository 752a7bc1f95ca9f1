// Writes a settings file with a file-size limit of 64 bytes, so that the kernel interrupts the
// write part-way. "kill": the limit's signal ends the process in the middle of the write, as a
// kill would. "full": the signal is ignored and the write fails, as on a full disk.
// Usage: settings_write_helper <path> kill|full. Exit 0: written, 1: write failed, 2: usage.
#include "settings/SettingsFile.h"

#include <QString>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const bool full = std::strcmp(argv[2], "full") == 0;
    if (!full && std::strcmp(argv[2], "kill") != 0)
        return 2;

    Shared shared;
    Init_Setting(shared);
    shared.Setting.Interface = InterfaceLan;
    shared.Setting.LANSendPort = 80;
    shared.State.CareerCount = CareerSize;
    for (int i = 0; i < CareerSize; ++i)
        shared.State.CareerFile[i] = QStringLiteral("/firmware/new/release-%1.hex").arg(i);

    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (full)
        std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{64, 64};
    setrlimit(RLIMIT_FSIZE, &small);
    // Tells the test that the process got as far as the write.
    std::fputs("writing\n", stdout);
    std::fflush(stdout);
    const bool written =
        writeSettingFileTo(QString::fromLocal8Bit(argv[1]), shared, QDateTime::currentDateTime());
    std::fputs(written ? "written\n" : "failed\n", stdout);
    return written ? 0 : 1;
}
