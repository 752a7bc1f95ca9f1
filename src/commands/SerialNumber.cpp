#include "commands/SerialNumber.h"

QString Default_Serial_No(const QDate&) {
    return QStringLiteral("0000000");
}
