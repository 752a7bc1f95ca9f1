// A production desk's setup on fake printer links: a job of LAN printers on fake targets, the
// sample firmware approved, a real ledger file begun at 26C0001 and a log, and what the ledger
// and the log hold afterwards.
#pragma once

#include "E2ESample.h"
#include "FakeTargetPlatform.h"
#include "production/FileLedger.h"
#include "station/TileRun.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

#include <deque>

inline QString crcText(uint32_t crc) {
    return QString::number(crc, 16).rightJustified(8, '0').toUpper();
}

// Progress is not what these rigs look at.
class NoRunEvents : public RunEvents {
public:
    void runStarted() override {}
    void runEnded() override {}
    void progressed(int, const PrinterProgress&) override {}
    void serialNoSent(int, const QString&, bool) override {}
    void printerEnded(int, const TargetResult&) override {}
    void warning(const QString&) override {}
};

// A job of `links` LAN printers (10.0.0.21, ...) on fake links, a ledger file at 26C0001 and a
// log.
struct DeskRig {
    explicit DeskRig(int links = 1) {
        const QString firmware = dir.filePath("fw.hex");
        QFile file(firmware);
        file.open(QIODevice::WriteOnly);
        file.write(sample().text);
        file.close();
        setup.job.firmware = firmware;
        setup.job.firmwareCrc32 = crcText(sample().crc32);
        setup.job.ledger = setup.ledger = dir.filePath("line3.jsonl");
        setup.job.log = dir.filePath("line3.log");
        for (int i = 0; i < links; ++i) {
            setup.job.links << StationLink{
                StationLinkKind::Lan, QString("10.0.0.%1").arg(21 + i), {}, false};
            fakes.emplace_back();
        }
        setup.platforms = [this](int link) {
            return std::make_unique<FakeTargetPlatform>(fakes.at(link));
        };
        setup.checkDevice = [](const LinkTarget&) { return QString(); };
        initLedger(setup.ledger, "26C0001");
    }

    TileVerdict run(int link) {
        NoRunEvents events;
        return runTile(setup, link, events, stop);
    }

    QList<QJsonObject> log() const {
        QFile file(setup.job.log);
        QList<QJsonObject> records;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    records << QJsonDocument::fromJson(line).object();
        return records;
    }

    // Each number's last state in the ledger: "26C0001 stamped".
    QStringList ledgerStates() {
        QStringList states;
        const LedgerContents contents = FileLedger(setup.ledger, {}).read();
        QMap<QString, QString> last;
        for (const LedgerEntry& entry : contents.entries)
            last[entry.number] = ledgerStateWord(entry.state);
        for (auto it = last.begin(); it != last.end(); ++it)
            states << it.key() + ' ' + it.value();
        return states;
    }

    QTemporaryDir dir;
    StationSetup setup;
    std::deque<FakeTarget> fakes;
    std::atomic<bool> stop = false;
};
