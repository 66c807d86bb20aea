// The Ready page's summary of a job: the configuration file, the source, the
// target with its filter and mappings (import) or the export file or
// directory, the rejected-records and log files, and what the job lacks.
// Password values inside connection texts are masked.
//
// Threading: a plain function over values.
#pragma once

#include <QString>
#include <QStringList>

#include "core/kinds.h"
#include "core/reader_connection.h"
#include "core/writer_connection.h"

namespace kestrava::wizard {

struct TSummaryInput {
    // Set when "Open configuration" is chosen.
    QString ConfigurationFile;
    TOperationType Operation = TOperationType::otImport;
    TReaderConnection Source;
    // The source reads tables: the list of chosen tables as shown.
    QString SourceTables;
    TWriterConnection Target;
    // Export: the file tab is active (else the directory).
    bool ExportToFile = true;
    QString ExportFile;
    QString ExportDirectory;
    bool WriteRejected = false;
    QString RejectedFile;
    bool CreateLog = false;
    QString LogFile;
    // Import: the job's filter, its mapped fields ("FIELD = [SOURCE]"), and
    // what it lacks before it can run.
    QString Filter;
    QStringList Mappings;
    QStringList Missing;
};

QString ReadySummary(const TSummaryInput& in);

}  // namespace kestrava::wizard
