#include "core/date_formats.h"

namespace kestrava {

const QString& DateFormatList() {
    // "YYYYMMDD" appears twice: the list is offered as it always was.
    static const QString list = QStringLiteral(
        "D/M/YY,DD/MM/YY,DD/MM/YYYY,DD/MM/YYYY HH:NN:SS,DD/MM/YYYY HH:NN:SS.FFF,"
        "DD/MM/YYYY HH:NN:SS.FFF TT,DD-MMM-YY,DD-MMM-YYYY,DDMMYY,DD-MM-YY,DDMMYYYY,"
        "DDMMYYYY HHNNSS,D-M-YY,MM/DD/YY,MM/DD/YYYY,MM/DD/YYYY HH:NN:SS,"
        "MM/DD/YYYY HH:NN:SS TT,YYMMDD,YYYYMMDD,YYYYMMDD,YYYY-MM-DD HH:NN:SS.FFF");
    return list;
}

}  // namespace kestrava
