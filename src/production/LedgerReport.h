// What `ledger show` reports about a series, the same from every store: the series, the next
// number, the numbers by state, those reserved but never confirmed, the damaged parts and, with
// a moment, every event since; as text for a person or as one JSON object.
#pragma once

#include "production/LedgerStore.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

QString ledgerReportText(const LedgerContents& ledger, const std::optional<QDateTime>& since);

// name: the store as the report names it, under "ledger".
QJsonObject ledgerReportJson(const QString& name, const LedgerContents& ledger,
                             const std::optional<QDateTime>& since);
