// The text a person sees in a spreadsheet cell that holds a number or a moment:
// shared by the xlsx and xls readers.
#pragma once

#include <QString>
#include <QStringView>

namespace importing {

/// A number as the sheet shows it in its general form: integers whole
/// (123456789, never 1.23457E+08), fractions in their shortest exact form
/// (1280.5), an exponent only where plain digits would run past 15 of them.
QString numberText(double value);

/// A spreadsheet's day count (days since 1899-12-30, the fraction the time of
/// day) in the program's own date-time text: "2024-3-1 9:05:00", the date alone
/// at midnight, the time alone when there is no date. Empty when out of range.
QString serialDateText(double serial);

/// Whether a number format (its code, as in styles) shows a date or a time.
bool isDateFormatCode(QStringView code);
/// Whether a built-in number format id shows a date or a time.
bool isDateFormatId(int id);

/// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "HH:MM:SS" (ISO forms, as the xls
/// library and xlsx date cells give them) in the program's own date-time text;
/// the text as it came when it is none of those.
QString isoDateText(const QString &iso);

} // namespace importing
