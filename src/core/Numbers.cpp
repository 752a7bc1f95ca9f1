/*
 * Rounds, formats, parses and trims by fixed rules that do not depend on the user's locale. The
 * parser first copies the accepted characters into a plain ASCII string and converts that in one
 * step, so blanks, a plus sign and leading zeros never reach the conversion.
 */
#include "core/Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

double roundHalfEven(double value) {
    const double lower = std::floor(value);
    const double diff = value - lower;
    if (diff < 0.5)
        return lower;
    if (diff > 0.5)
        return lower + 1;
    // Exactly half way: the even neighbour is taken. For -2.5 the floor is -3, which is odd, so
    // the result is -2.
    return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

QString signedText(long long value) {
    return value < 0 ? QString::number(value) : QStringLiteral(" ") + QString::number(value);
}

double numericValue(const QString& text) {
    std::string number; // sign, integer digits, then "." and fraction digits when present
    bool digits = false, point = false, signAllowed = true;
    int integerDigits = 0, fractionDigits = 0;
    for (QChar c : text) {
        if (c == u' ')
            continue;
        // A sign counts only as the first character that is not a blank; a later one ends the
        // number, so "5-3" gives 5. The plus is not stored because from_chars does not accept it.
        if (signAllowed && (c == u'+' || c == u'-')) {
            if (c == u'-')
                number += '-';
            signAllowed = false;
            continue;
        }
        signAllowed = false;
        if (c >= u'0' && c <= u'9') {
            digits = true;
            if (point) {
                // Digits past the 40th cannot change a double; dropping them keeps the
                // conversion clear of underflow.
                if (fractionDigits++ < 40)
                    number += char(c.unicode());
            } else if (integerDigits > 0 || c != u'0') {
                ++integerDigits;
                number += char(c.unicode());
            }
        } else if (c == u'.' && !point) {
            point = true;
            // Supplies the zero for a text such as ".5", which becomes "0.5".
            number += integerDigits == 0 ? "0." : ".";
        } else {
            break;
        }
    }
    if (!digits)
        return 0;
    const bool negative = !number.empty() && number.front() == '-';
    if (integerDigits > std::numeric_limits<double>::max_exponent10)
        return negative ? -HUGE_VAL : HUGE_VAL;
    // Completes a text whose digits were all dropped as leading zeros, or that ends in its point:
    // "000" becomes "0" and "12." becomes "12.0".
    if (number.empty() || number == "-" || number.back() == '.')
        number += '0';
    double value = 0;
    std::from_chars(number.data(), number.data() + number.size(), value);
    return value;
}

QString trimBlanks(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    // For a text of blanks alone begin has reached end, so the result is empty.
    return text.mid(begin, end - begin);
}
