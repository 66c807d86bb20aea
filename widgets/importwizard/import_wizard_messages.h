// Texts of the dataset import wizard. Texts with "%1" take a value through
// QString::arg.
#pragma once

namespace kestrava::shell::messages {

inline constexpr char kImportCaption[] = "Data Import Wizard";
inline constexpr char kWelcomeTitle[] = "Welcome to Data Import Wizard";
// The welcome subtitle as designed; the shown one names the host's maker.
inline constexpr char kWelcomeSubtitle[] = "By Varnhold   ";
// Ends in a space so that a name can be appended directly. Unlike kWelcomeSubtitle, it holds no
// name of its own.
inline constexpr char kWelcomeBy[] = "By ";
inline constexpr char kWelcomeStart[] = "Please click next to start using Data Import wizard";
// The compiler joins these pieces into one string, so a line breaks only where "\n" is written and
// the leading spaces are the indentation seen on screen.
inline constexpr char kWelcomeText[] =
    "This Wizard will guide through data import process \n"
    "          \n"
    " Make sure that sorce file has exact format as data grid\n"
    "    same number of columns\n"
    "    same fields order\n"
    "    same format for date and number fields\n"
    "    no currency signs";
inline constexpr char kFileTitle[] = "Source File";
inline constexpr char kFileSubtitle[] = "Please Choose a Source File";
inline constexpr char kFileGroup[] = "File Name:";
inline constexpr char kFileHint[] = "Source File";
// Label and patterns alternate between "|", and ";" separates the patterns of one entry, which
// makes two entries here. Qt's file dialogs expect "Label (*.a *.b)" entries joined by ";;", so
// this text has to be converted before one of them can use it.
inline constexpr char kFileFilter[] = "Excel Files|*.xls;*.xlsx;*.xlsm;*.xlsb|All files (*.*)|*.*";
inline constexpr char kSheetTitle[] = "Source Tables";
inline constexpr char kSheetSubtitle[] = " Select source sheet to load data from";
inline constexpr char kSheetLabel[] = "Source Sheet:";
inline constexpr char kReadyTitle[] = "Ready to process";
inline constexpr char kReadySubtitle[] = "  Click Process Now to start loading the data";
inline constexpr char kProcessNow[] = "Process Now";
inline constexpr char kReady[] = "Ready";
inline constexpr char kStatus[] = "Status";
inline constexpr char kRowOK[] = "OK";
inline constexpr char kRowFailed[] = "Failed-";
// A prefix without "%1": the detail has to be appended, since QString::arg would find no place for
// it.
inline constexpr char kWrongSelection[] = "Wrong selection: ";
inline constexpr char kCannotAccessSheet[] = "Cannot access Excel sheet: ";

}  // namespace kestrava::shell::messages
