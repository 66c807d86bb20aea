// ReadData: run preparation, the connect step, the file, file-system and
// table loops, and the run end with its statistics lines.
#include <algorithm>

#include "core/tools/enum_texts.h"
#include "core/tools/files.h"
#include "core/tools/paths.h"
#include "core/tools/system.h"
#include "platform/net/net_error.h"
#include "platform/rtl/date_time_text.h"
#include "platform/rtl/number_text.h"
#include "reader/data_reader.h"
#include "reader/reader_error.h"
#include "reader/reader_messages.h"

namespace kestrava {

namespace msg = ReaderMessages;

namespace {

using K = TDataSourceType;

// The kinds whose failed logon ends the read with a "Could not connect" line.
bool ConnectsInReadData(K kind) {
    switch (kind) {
        case K::dsOracle:
        case K::dsMySql:
        case K::dsPostgreSQL:
        case K::dsInterbase:
        case K::dsSqLite:
        case K::dsSqlServerCE:
        case K::dsOleDb:
        case K::dsBDE:
            return true;
        default:
            return false;
    }
}

// How many of `count` entries a read takes: all, or the first
// NoOfTablesToRead (0 meaning all).
qsizetype EntriesToRead(const TReaderConnection& c, qsizetype count) {
    if (c.ReadAllTables || c.NoOfTablesToRead == 0) {
        return count;
    }
    // With NoOfTablesToRead 5 and three entries this gives 3, so the callers' loops stay inside
    // their lists.
    return std::min<qsizetype>(static_cast<qsizetype>(c.NoOfTablesToRead), count);
}

// Keeps the closing slash: "/data/in/a.csv" gives "/data/in/". A bare name gives an empty folder.
QString FolderOf(const QString& file) {
    const qsizetype slash = file.lastIndexOf(u'/');
    return slash < 0 ? QString() : file.left(slash + 1);
}

QString NameOf(const QString& file) {
    // Without a slash lastIndexOf gives -1, so the text is taken from 0 and the whole name is
    // returned.
    return file.mid(file.lastIndexOf(u'/') + 1);
}

}  // namespace

// Matches the whole name, case-sensitively, with ? for one character and * for any run, including
// none. Instead of recursing, it remembers the latest star and goes back to it on a mismatch. For
// "ab_ab" and "*ab" the star first takes nothing and "ab" matches at 0; the mask then ends before
// the name does, so the star grows until "ab" matches at 3. An empty mask matches only an empty
// name.
bool MatchesTableMask(const QString& name, const QString& mask) {
    qsizetype n = 0, m = 0, starM = -1, starN = 0;
    while (n < name.size()) {
        // The star is ruled out first, so that a * in the mask stays a wildcard even where the
        // name itself holds a * at that place.
        if (m < mask.size() && mask[m] != u'*' && (mask[m] == u'?' || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (starM >= 0) {
            // Lets the latest star take one more character and tries the rest of the mask again
            // from there. Earlier stars need no second try, as the latest one can absorb whatever
            // they could.
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the mask may only be stars, each matching nothing:
    // "abc" fits "abc**" but not "abc?".
    while (m < mask.size() && mask[m] == u'*') {
        ++m;
    }
    return m == mask.size();
}

// The callbacks capture this reader, so the limits must not be used after it is gone. ReadData and
// EstimateNumberOfDelimiters hold them only in a local scope object.
net::TRequestLimits TDataReader::WebRequestLimits() {
    net::TRequestLimits limits;
    // The cap comes before the multiplication: 86400 s gives 86,400,000 ms, which fits an int,
    // while a larger setting could overflow it. A TimeOut of 30 gives 30000; zero or less gives 0.
    limits.connectTimeoutMs =
        FConnection.TimeOut > 0 ? std::min(FConnection.TimeOut, 86400) * 1000 : 0;
    limits.lowSpeedTimeoutS = LowSpeedTimeOut;
    // Polled during a request, when no row may arrive to drive the progress display, so it also
    // fires progress, at most once in 250 ms. Its return value tells the request whether to stop.
    limits.cancel = [this] {
        const auto now = std::chrono::steady_clock::now();
        if (onProgress && now - FLastRequestProgress >= std::chrono::milliseconds(250)) {
            FLastRequestProgress = now;
            FireProgress();
        }
        return Cancel();
    };
    limits.passwordInClear = [this](const QString& where) {
        // Gives one warning per place and read, however many requests go there; ReadData empties
        // the list at its start.
        if (!FClearPasswordsTold.contains(where)) {
            FClearPasswordsTold << where;
            WriteToLog(msg::kWarning, msg::PasswordInClear(where));
        }
    };
    return limits;
}

// The return value does not tell whether the read went well. It is false when no file was found or
// no table fits the mask, but a failed logon returns true after NoteError and an error line. A
// failed logon and an empty file search both leave before RunEnd, so neither onRowsEnd nor the
// statistics lines follow.
bool TDataReader::ReadData() {
    FClearPasswordsTold.clear();
    // The scope object lives until the function returns, so it spans connecting, reading and
    // RunEnd.
    const net::TRequestScope requests(WebRequestLimits());
    PrepareRun();
    const K kind = FConnection.ConnectionType;
    TRowReader& rowReader = RowReaderOf(kind);

    if (ConnectsInReadData(kind)) {
        try {
            rowReader.Connect(*this);
        } catch (const std::exception& e) {
            NoteError();
            WriteToLog(msg::kError, msg::CouldNotConnect(QString::fromStdString(e.what())));
            ResetArrays();
            return true;
        }
    } else {
        // For the remaining kinds a connect exception is not turned into a log line here; it goes
        // on to the caller.
        rowReader.Connect(*this);
    }

    // FileSystemLoop relies on this path and sets only the mask, whereas FileLoop takes its folder
    // from SourceFile.
    if (kind == K::dsDbf || kind == K::dsFileSystem || kind == K::dsClarion) {
        FFindBuffer.SetPath(FConnection.Directory);
    }
    FFindBuffer.IncludeDirectory = false;

    bool result = true;
    switch (kind) {
        case K::dsText:
        case K::dsAccess:
        case K::dsExcel:
        case K::dsXML:
        case K::dsQVX:
        case K::dsQVD:
            if (!FileLoop(rowReader, result)) {
                return false;
            }
            break;
        case K::dsFileSystem:
            if (!FileSystemLoop(rowReader)) {
                return false;
            }
            break;
        case K::dsEmail:
        case K::dsImap:
            // Called without ReadUnit, so a mail read that gives no record does not fire onNoData
            // from here.
            rowReader.Read(*this);
            break;
        case K::dsRSS:
        case K::dsEventLog:
        case K::dsBrightPearl:
        case K::dsApplication:
            ReadUnit(rowReader);
            break;
        default:
            ReadTables(rowReader, result);
            break;
    }
    RunEnd();
    return result;
}

// Resets what the last run left behind, so that one reader can run several times. It has to
// precede Connect, since NoteError and AbortExecution may be used from there on. A single reading
// of the clock serves the timestamp parameter, FTimeStart and the displayed start.
void TDataReader::PrepareRun() {
    GLM.ObjectName = FConnection.Description;
    const rtl::TDateTime now = Now();
    SetParameter(6, rtl::FormatDateTime(QStringLiteral("yyyymmddhhnnss"), now));
    SetParameter(0, ComputerName());
    SetParameter(1, OSUserName());
    AbortExecution = false;
    FErrorSeen = false;
    FRejectedRecords = 0;
    FRecords = 0;
    FUpdateFrequency = kInitialUpdateFrequency;
    SetFirstRecord();
    FTimeStart = now;
    // Empties the values but keeps the entries, so the row keeps its number of fields.
    for (TTrValue& v : FReadData) {
        v.ValueIsNull = true;
        v.StrValue.clear();
    }
    FStatusInfo.Started = rtl::DateTimeToStr(now);
    FStatusInfo.RecSec = QStringLiteral("0");
    FStatusInfo.Records = QStringLiteral("0");
    FStatusInfo.Errors = QStringLiteral("0");
    FStatusInfo.RecSec = QStringLiteral("10");
    FStatusInfo.CurrentObject = true;
    WriteToLog(msg::kInformation, GetSourceTypeText(FConnection));
}

// Returns false only when no file is found. Trouble with tables inside a file goes into result
// instead, and the loop carries on with the next file.
bool TDataReader::FileLoop(TRowReader& rowReader, bool& result) {
    const QString sourceFile = UnquoteFileName(FConnection.SourceFile);
    FFindBuffer.SetPath(FolderOf(sourceFile));
    FFindBuffer.FileMask = FConnection.UseFilesMask ? FConnection.FilesMask : NameOf(sourceFile);
    // A named file is read alone: its name is no mask.
    FFindBuffer.MaskIsFileName = !FConnection.UseFilesMask;
    FFindBuffer.FileAttr = TFindFile::DefaultAttr();
    QStringList files;
    if (!FindSourceFiles(files)) {
        return false;
    }
    const K kind = FConnection.ConnectionType;
    for (qsizetype k = 0; k < files.size(); ++k) {
        FLastFile = k == files.size() - 1;
        SetCurRecNo(0);
        // Replaces the configured name or mask source with the file in hand; after the loop
        // FConnection still names the last file taken.
        FConnection.SourceFile = files[k];
        UpdateSourceFileInfo(FConnection);
        SetFirstRecordInFile();
        FireSourceChanged();
        WriteToLog(msg::kInformation, msg::SourceFile(FConnection.SourceFile));
        // These files hold tables or sheets of their own, so each file runs through the table
        // loop; the other kinds are one unit per file.
        if (kind == K::dsAccess || kind == K::dsExcel) {
            ReadTables(rowReader, result);
        } else {
            ReadUnit(rowReader);
        }
        if (AbortExecution) {
            break;
        }
    }
    return true;
}

bool TDataReader::FileSystemLoop(TRowReader& rowReader) {
    FFindBuffer.FileMask = FConnection.UseFilesMask ? FConnection.FilesMask : QStringLiteral("*.*");
    FFindBuffer.MaskIsFileName = false;
    // Pipes, sockets and devices get their row too, without content.
    FFindBuffer.FileAttr = TFindFile::DefaultAttr() | ffaSysFile;
    FStatusInfo.Source = FConnection.Directory + QStringLiteral("-") + FFindBuffer.FileMask;
    QStringList files;
    if (!FindSourceFiles(files)) {
        return false;
    }
    // Each read numbers its files from 1 again.
    ResetCounters();
    FStatusInfo.Max = files.size();
    for (qsizetype k = 0; k < files.size(); ++k) {
        FLastFile = k == files.size() - 1;
        // PrepareRun has already marked the first record. With three files, index 1 sets middle
        // and index 2 sets last; with two, index 1 is the last and middle is never set. A single
        // file is last at once.
        if (FLastFile) {
            SetLastRecord();
        } else if (k == 1) {
            SetMiddleRecord();
        }
        FConnection.SourceFile = files[k];
        UpdateSourceFileInfo(FConnection);
        FireSourceChanged();
        // Tested again after the event, because an onSourceChanged handler may have asked for the
        // abort; the file is then not read.
        if (!AbortExecution) {
            ReadUnit(rowReader);
        }
        if (AbortExecution) {
            break;
        }
    }
    return true;
}

// Callers set the path, mask and attributes beforehand. On success files holds only the entries to
// read, while the log gives the full count: ten found with a limit of 3 logs "Found: 10 files to
// read", then "Reading first 3 files".
bool TDataReader::FindSourceFiles(QStringList& files) {
    FFindBuffer.InSubFolders = FConnection.SearchInSubdirectories;
    FFindBuffer.SearchForFiles();
    // Logged before the test for an empty result, so that a search that left out everything it met
    // still shows why.
    for (const TSkippedEntry& e : FFindBuffer.Skipped()) {
        WriteToLog(msg::kWarning, e.Reason == TSkippedEntry::NotUtf8Name
                                      ? msg::SkippedNotUtf8Name(e.Name)
                                      : msg::SkippedNotRegularFile(e.Name));
    }
    if (FFindBuffer.isEmpty()) {
        NoteError();
        WriteToLog(msg::kError, msg::CouldNotFind(msg::kFiles));
        LogSearchPath();
        return false;
    }
    LogSearchPath();
    WriteToLog(msg::kInformation, msg::Found(FFindBuffer.size(), msg::kFoundFiles));
    const qsizetype n = EntriesToRead(FConnection, FFindBuffer.size());
    if (FConnection.ReadAllTables) {
        WriteToLog(msg::kInformation, msg::ReadingAllFiles());
    } else {
        WriteToLog(msg::kInformation, msg::ReadingFirst(n, msg::kFoundFiles));
    }
    files = FFindBuffer.mid(0, n);
    return true;
}

void TDataReader::LogSearchPath() {
    WriteToLog(msg::kInformation, msg::Path(FFindBuffer.Path()));
    WriteToLog(msg::kInformation, msg::Mask(FFindBuffer.FileMask));
}

// A failed listing gives the same empty list as a source without tables, and nothing is logged.
// The list is cleared on failure so that no partial result gets out.
QStringList TDataReader::ListSourceTables() {
    QStringList tables;
    if (!FimpDM) {
        return tables;
    }
    try {
        FimpDM->GetTablesListR(FConnection, tables, true, FConnection.ShowSystemTables);
    } catch (const std::exception&) {
        tables.clear();
    }
    return tables;
}

// Takes the tables from the mask or from the fixed list in Tables, then reads them one by one.
// Sets result to false only when the mask fits no table, and never back to true, so FileLoop can
// pass the same variable for each file.
void TDataReader::ReadTables(TRowReader& rowReader, bool& result) {
    if (!FConnection.IsTable) {
        // The select statement is the read's one and last table.
        FLastFile = true;
        ReadUnit(rowReader);
        return;
    }
    const bool excel = FConnection.ConnectionType == K::dsExcel;
    QStringList tables;
    if (FConnection.UseTablesMask) {
        QStringList all;
        try {
            if (!FimpDM) {
                // Thrown inside the try so that a missing lister is noted and logged by the same
                // handler as a failed listing.
                throw ReaderError(msg::kNoTableLister);
            }
            FimpDM->GetTablesListR(FConnection, all, true, FConnection.ShowSystemTables);
        } catch (const std::exception& e) {
            NoteError();
            WriteToLog(msg::kError, QString::fromStdString(e.what()));
            return;
        }
        for (const QString& name : all) {
            if (MatchesTableMask(name, FConnection.TablesMask)) {
                tables << name;
            }
        }
        if (tables.isEmpty()) {
            NoteError();
            WriteToLog(msg::kError, msg::CouldNotFind(excel ? msg::kSheets : msg::kTables));
            WriteToLog(msg::kInformation, msg::Mask(FConnection.TablesMask));
            result = false;
            return;
        }
        WriteToLog(msg::kInformation,
                   msg::Found(tables.size(), excel ? msg::kFoundSheets : msg::kFoundTables));
        WriteToLog(msg::kInformation, msg::Mask(FConnection.TablesMask));
    } else {
        QString list = FConnection.Tables;
        // Three quotes must be replaced before two. Taken first, the pair rule would turn """ into
        // "" and leave a doubled quote; in this order both """Orders""" and ""Orders"" become
        // "Orders" in single quotes.
        list.replace(QStringLiteral("\"\"\""), QStringLiteral("\""));
        list.replace(QStringLiteral("\"\""), QStringLiteral("\""));
        tables = list.split(u';');
    }
    const QString what = excel ? msg::kFoundSheets : msg::kFoundTables;
    const qsizetype n = EntriesToRead(FConnection, tables.size());
    if (FConnection.ReadAllTables) {
        WriteToLog(msg::kInformation, msg::ReadingAllSpecified(what));
    } else {
        WriteToLog(msg::kInformation, msg::ReadingFirst(n, what));
    }
    for (qsizetype i = 0; i < n; ++i) {
        FLastFile = i == n - 1;
        FConnection.Table = tables[i];
        FireSourceChanged();
        ReadUnit(rowReader);
        if (AbortExecution) {
            break;
        }
    }
}

void TDataReader::ReadUnit(TRowReader& rowReader) {
    // Row readers set the current record number back to 0 when they end, so
    // the read's count tells whether this unit gave a record.
    const std::int64_t before = Records();
    // Rows taken before a stop stay counted, and the no-data event below still fires if the stop
    // came before the first one. A cancellation that Cancel() does not confirm is passed on as an
    // error.
    try {
        rowReader.Read(*this);
    } catch (const net::HttpCancelled&) {
        // Stop ended the request in flight: the read ends as stopped.
        if (!Cancel()) {
            throw;
        }
    }
    if (Records() == before) {
        FireNoData();
    }
}

void TDataReader::FireNoData() {
    if (onNoData) {
        onNoData(FReadData);
    }
}

void TDataReader::FireSourceChanged() {
    if (onSourceChanged) {
        onSourceChanged();
    }
}

// The order matters: Finish runs before onRowsEnd, so handlers see a finished read. The current
// record number is set to the total for ProgressReport, to 0 while the summary is logged, and to
// the total again at the end, where the caller finds it.
void TDataReader::RunEnd() {
    SetCurRecNo(0);
    Finish();
    if (onRowsEnd) {
        onRowsEnd();
    }
    SetCurRecNo(Records());
    ProgressReport();
    SetCurRecNo(0);
    WriteToLog(msg::kInformation, msg::Read(rtl::FormatThousands(Records())));
    WriteToLog(msg::kInformation, msg::PerSecond(FStatusInfo.RecSec));
    if (!IsLookup) {
        WriteToLog(msg::kInformation,
                   msg::Count("Rejected", rtl::FormatThousands(RejectedRecords())));
    }
    // The target counts are logged here only when no one else accounts for them; a lookup, a named
    // reader or a job that writes its own counts leaves them out.
    if (!WriteReaderName && !IsLookup && !JobWritesCounts) {
        WriteToLog(msg::kInformation, msg::Count("Inserted", FStatusInfo.Inserted));
        WriteToLog(msg::kInformation, msg::Count("Updated", FStatusInfo.Updated));
        WriteToLog(msg::kInformation, msg::Count("Deleted", FStatusInfo.Deleted));
        WriteToLog(msg::kInformation, msg::Count("Filtered", FStatusInfo.Filtered));
    }
    WriteToLog(msg::kInformation, msg::TimeTaken(FStatusInfo.Time));
    if (!KeepConnectionOpen) {
        DisconnectAll();
    }
    CloseRejectedFile();
    SetCurRecNo(Records());
}

// Runs outside ReadData and so opens its own request scope. It does not empty FClearPasswordsTold,
// so a place already warned about is not reported again until the next ReadData.
std::int32_t TDataReader::EstimateNumberOfDelimiters() {
    const net::TRequestScope requests(WebRequestLimits());
    switch (FConnection.ConnectionType) {
        case K::dsText:
            // Only delimited text is measured by its row reader; other text gets the fixed answer
            // without the source being opened here.
            return FConnection.Delimited ? RowReaderOf(K::dsText).EstimateFields(*this) : 4;
        case K::dsExcel:
        case K::dsXML:
        case K::dsGoogleSpreadsheet:
        case K::dsQVX:
        case K::dsQVD:
        case K::dsSlemma:
            return RowReaderOf(FConnection.ConnectionType).EstimateFields(*this);
        case K::dsRSS:
            return 7;
        default:
            return 4;
    }
}

}  // namespace kestrava
