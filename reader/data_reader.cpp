/*
 * Keeps the parts of a read that are the same for every kind of source: the prepared connection
 * texts, the field lists, the order of the row, the log lines and the row readers created so far.
 * SetConnection and SetSourceFields lay down what the owner wants, and a row reader then sizes and
 * names the arrays to fit what it opened. BindSourceFields compares the two and, if their order
 * differs, stores positions that BoundRow uses to rearrange each row. Setting, resizing or
 * clearing the fields drops those positions, so binding has to come after the fields are defined.
 * Row readers are created on demand and stay in one list until they are switched off or the reader
 * is destroyed.
 */
#include "reader/data_reader.h"

#include <algorithm>

#include "core/tools/enum_texts.h"
#include "core/tools/paths.h"
#include "core/tools/text_tools.h"
#include "platform/rtl/number_text.h"
#include "reader/field_positions.h"
#include "reader/reader_error.h"
#include "reader/reader_messages.h"

namespace kestrava {

namespace msg = ReaderMessages;

TDataReader::TDataReader(TRowReaderRegistry& registry)
    : FRegistry(registry),
      FimpDM(CreateTableLister()),
      FSourceFields(std::make_shared<TFieldMaps>()),
      FClock([] { return rtl::Now(); }) {
    GLM.ObjectType = QStringLiteral("Reader");
    // Fills all the slots with empty texts up front, because SetParameter assigns by index and
    // does not grow the list.
    for (int i = 0; i < kParameterCount; ++i) {
        FParameters << QString();
    }
}

TDataReader::~TDataReader() {
    try {
        DisconnectAll();
    } catch (const std::exception&) {
        // Nothing can report from here; the connections close with their objects.
    }
    // Has its own try block, so a failing disconnect does not keep the rejected-records file from
    // being closed.
    try {
        CloseRejectedFile();
    } catch (const std::exception&) {
    }
    // Destroys the row readers while the other members still exist. Left to the implicit
    // destruction they would go after the connection, the row and the status, which are declared
    // later and so destroyed earlier.
    FRowReaders.clear();
}

void TDataReader::SetConnection(const TReaderConnection& value) {
    FConnection = value;
    TReaderConnection& c = FConnection;
    if (OnReplaceVariables) {
        // Pointers into the reader's own copy, so the replacement changes FConnection and leaves
        // the caller's `value` as it was. A new text setting that may hold variables has to be
        // added here.
        QString* const texts[] = {
            &c.SourceFile,
            &c.Directory,
            &c.Server,
            &c.OdbcDsnName,
            &c.DataBase,
            &c.UserName,
            &c.Password,
            &c.SelectStatement,
            &c.ResponseFile,
            &c.FilesMask,
            &c.TablesMask,
            &c.ADMask,
            &c.Delimiter,
            &c.LineTerminator,
            &c.Quote,
            &c.Table,
            &c.Tables,
            &c.RejectedFile,
            &c.RDelimiter,
            &c.RQuote,
            &c.SQL_SEPARATOR,
            &c.SqlBefore,
            &c.SqlAfter,
            &c.XMLTableTag,
            &c.XMLRecordTag,
            &c.XMLTransformation,
            &c.SSLCACert,
            &c.SSLCert,
            &c.SSLKey,
            &c.SourceFileCreationDate,
            &c.Client_id,
            &c.Client_Secret,
            &c.Security_Token,
            &c.Environment,
            &c.Email,
            &c.SearchString,
            &c.TransformationName,
            &c.PackageName,
            &c.BDEDriver,
            &c.BDEParameters,
            &c.ProxyServer,
            &c.ProxyUserName,
            &c.ProxyPassword,
            &c.QueueName,
        };
        for (QString* text : texts) {
            *text = OnReplaceVariables(*text);
        }
    } else {
        for (QString* text : {&c.SourceFile, &c.Directory, &c.Server, &c.DataBase,
                              &c.SelectStatement, &c.ResponseFile}) {
            *text = ReplaceCommonDocumentsDir(*text);
        }
    }
    // Decoding follows the replacement, so a variable may supply the name of a delimiter.
    // SetSplitting comes after both, as it takes its lengths from the final texts.
    c.RDelimiter = DecodeDelimiter(c.RDelimiter);
    c.Delimiter = DecodeDelimiter(c.Delimiter);
    SetSplitting(c.Delimiter, c.Quote.trimmed());
    ReadFiles = c.ReadFileContent;
}

// The combined text and the lengths are derived together and must stay in step. A delimiter ; with
// the quote " gives the two-character text "; and the lengths 1, 1 and 2.
void TDataReader::SetSplitting(const QString& delimiter, const QString& quote) {
    TTextSplitting& s = FSplitting;
    s.Delimiter = delimiter;
    s.DelimiterL = static_cast<std::int32_t>(delimiter.size());
    s.Quote = quote;
    s.QuoteL = static_cast<std::int32_t>(quote.size());
    s.LFQuoteDelimiter = s.Quote + s.Delimiter;
    s.LQuoteDelimiter = s.QuoteL + s.DelimiterL;
}

QString SourceFieldKey(const QString& name) {
    QString key = name.trimmed();
    // Takes off one pair only and does not trim again inside it: " [Order Id] " becomes ORDER ID,
    // and "[[a]]" becomes [A].
    if (key.size() >= 2 && key.startsWith(u'[') && key.endsWith(u']')) {
        key = key.mid(1, key.size() - 2);
    }
    return key.toUpper();
}

void TDataReader::SetSourceFields(std::shared_ptr<TFieldMaps> value) {
    // A null list becomes an empty one, so FSourceFields can be dereferenced everywhere without a
    // test.
    FSourceFields = value ? std::move(value) : std::make_shared<TFieldMaps>();
    TFieldMaps& fields = *FSourceFields;
    FSourceFieldsListed = !fields.empty();
    FBinding.clear();
    FReadData.resize(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        // Names are settled from first to last and written back at once, so the fields before this
        // one already carry their final names when it is checked.
        const QString name =
            KeepFieldNames ? fields[i].FieldName
                           : GetUniqueFieldName(fields, static_cast<int>(i), fields[i].FieldName);
        FReadData[i].FieldName = name;
        FReadData[i].FieldID = static_cast<std::int32_t>(i + 1);
        fields[i].FieldName = name;
        fields[i].Length = PositionsLength(fields[i]);
    }
    // A private copy, taken once names and lengths are final. Row readers may resize or clear the
    // shared list later, and BindSourceFields still needs what the owner asked for.
    FListedFields = fields;
}

void TDataReader::BindSourceFields() {
    FBinding.clear();
    if (StopAtFieldNames) {
        TSourceFieldsNamed named;
        for (const TTrValue& v : FReadData) {
            named.Names << v.FieldName;
        }
        throw named;
    }
    if (!FSourceFieldsListed || !BindListedFields) {
        return;
    }
    QStringList keys;
    for (const TTrValue& v : FReadData) {
        keys << SourceFieldKey(v.FieldName);
    }
    std::vector<std::size_t> binding;
    bool inOrder = true;
    for (const TFieldMap& listed : FListedFields) {
        // Takes the first source field with the key if several share it. Two listed fields with
        // the same key are both bound to that one position.
        const qsizetype at = keys.indexOf(SourceFieldKey(listed.FieldName));
        if (at < 0) {
            QStringList names;
            for (const TTrValue& v : FReadData) {
                names << v.FieldName;
            }
            AbortExecution = true;
            throw ReaderError(msg::NoSuchSourceField(listed.FieldName, names));
        }
        // Stays true while each listed field sits at its own index. For a source A, B, C the list
        // A, B gives positions 0, 1 and is in order; the list C, A gives 2, 0 and is not.
        inOrder = inOrder && static_cast<std::size_t>(at) == binding.size();
        binding.push_back(static_cast<std::size_t>(at));
    }
    // FBinding is still empty here, which marks the row as going on unchanged, including source
    // fields beyond the end of the list.
    if (inOrder) {
        return;
    }
    FBinding = std::move(binding);
    TFieldMaps& fields = *FSourceFields;
    // Assigns into the shared object instead of replacing the pointer, so the owner sees the
    // result. Each entry keeps the owner's other settings and takes only its name from the source,
    // below.
    fields = FListedFields;
    FBoundRow.assign(fields.size(), TTrValue());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const QString& name = FReadData[FBinding[i]].FieldName;
        fields[i].FieldName = name;
        FBoundRow[i].FieldName = name;
        FBoundRow[i].FieldID = static_cast<std::int32_t>(i + 1);
    }
}

// Copies just the text and the null flag, since names and numbers were set when the fields were
// bound. With positions 2, 0 the first value comes from FReadData[2] and the second from
// FReadData[0]. The returned row is reused, so the next call overwrites its values.
const TTrValues& TDataReader::BoundRow() {
    for (std::size_t i = 0; i < FBinding.size(); ++i) {
        const TTrValue& from = FReadData[FBinding[i]];
        TTrValue& to = FBoundRow[i];
        to.StrValue = from.StrValue;
        to.ValueIsNull = from.ValueIsNull;
    }
    return FBoundRow;
}

void TDataReader::CompareHeader(const QStringList& header) {
    if (!FSourceFieldsListed) {
        return;
    }
    QStringList keys;
    for (const QString& cell : header) {
        keys << SourceFieldKey(cell);
    }
    // A list A, B against a header B, A gives two warnings: A is expected at 1 and found at 2, B
    // is expected at 2 and found at 1. A name that the header lacks altogether gives none.
    for (qsizetype i = 0; i < qsizetype(FListedFields.size()); ++i) {
        const QString& name = FListedFields[size_t(i)].FieldName;
        const QString key = SourceFieldKey(name);
        if (i < keys.size() && keys[i] == key) {
            continue;
        }
        const qsizetype at = keys.indexOf(key);
        if (at >= 0) {
            WriteToLog(msg::kWarning, msg::HeaderAtOtherPosition(name, i + 1, at + 1));
        }
    }
}

void TDataReader::SetFieldCount(std::int32_t n) {
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge size.
    const auto size = static_cast<size_t>(std::max<std::int32_t>(n, 0));
    FReadData.resize(size);
    FSourceFields->resize(size);
    FieldDescs.resize(size);
    // Stored positions may point past the new end of the row, so they are dropped and the fields
    // need binding again.
    FBinding.clear();
}

void TDataReader::ResetArrays() {
    FBinding.clear();
    FReadData.clear();
    FSourceFields->clear();
    FieldDescs.clear();
}

void TDataReader::DefineField(std::int32_t n, const QString& name, const QString& typeText) {
    const auto i = static_cast<size_t>(n - 1);
    TFieldMaps& fields = *FSourceFields;
    FReadData[i].FieldID = n;
    // The name is made unique against the shared list, and the same result goes into all three
    // arrays so that they agree on it.
    const QString unique = GetUniqueFieldName(fields, static_cast<int>(i), name);
    FReadData[i].FieldName = unique;
    FieldDescs[i].DataType = typeText;
    fields[i].FieldName = unique;
    FieldDescs[i].FieldNo = n;
    FieldDescs[i].FieldName = unique;
    FReadData[i].ValueIsNull = false;
}

void TDataReader::WriteToLog(const QString& status, const QString& text) {
    if (!FWriteToLog) {
        return;
    }
    GLM.Status = status;
    GLM.MessageText =
        WriteReaderName ? msg::ReaderNamePrefix(FConnection.Description) + text : text;
    InternalWriteToLog(GLM);
}

void TDataReader::LogRecordLimit(std::int64_t n) {
    WriteToLog(msg::kInformation, msg::RecordLimit(rtl::FormatFloat(QStringLiteral("#,##0"), n)));
}

void TDataReader::LogRecordCount(std::int64_t n) {
    WriteToLog(msg::kInformation, msg::RecordCount(n));
}

void TDataReader::LogSourceOpenError(const QString& text) {
    // Marks the read as failed before logging, so ErrorSeen is set even when the log is switched
    // off and WriteToLog returns at once.
    NoteError();
    WriteToLog(msg::kError, msg::SourceOpenError(FConnection.SourceFile, text));
}

void TDataReader::LogCaughtError(const QString& text) {
    NoteError();
    WriteToLog(msg::kError, text);
}

void TDataReader::SetParameter(int index, const QString& text) {
    // The index is not checked: it must lie from 0 to kParameterCount - 1, in the order of the
    // names in InterpreterGetValue.
    FParameters[index] = text;
}

namespace {

// Any value as text; a value without a text form gives empty text, so a log
// call from a script never fails.
QString TextOf(const script::Variant& v) {
    try {
        return v.ToText();
    } catch (const std::exception&) {
        return QString();
    }
}

}  // namespace

bool TDataReader::InterpreterGetValue(const QString& identifier,
                                      std::span<const script::Variant> args,
                                      script::Variant& value) {
    const QString name = identifier.toUpper();
    if (name == QLatin1String("WRITETOLOG") && args.size() == 2) {
        value = QString();
        WriteToLog(TextOf(args[0]), TextOf(args[1]));
        return true;
    }
    if (name != QLatin1String("GETSYSTEMVARIABLE") || args.size() != 1) {
        return false;
    }
    // A name's place in this table is its parameter slot, so the order must match the indexes
    // given to SetParameter.
    static const char* const kNames[kParameterCount] = {"COMPUTERNAME",
                                                        "OSUSERNAME",
                                                        "DBUSERNAME",
                                                        "BLOCKNUMBER",
                                                        "LINENUMBER",
                                                        "RECORDNUMBER",
                                                        "SYSTEM_DATE",
                                                        "SOURCE_FILE_NAME",
                                                        "SOURCE_TABLE_NAME",
                                                        "OUTPUT_RECORDNUMBER",
                                                        "SOURCE_FILE_CREATION_DATE"};
    const QString asked = TextOf(args[0]);
    // Set before the search, so an unknown name gives empty text and still counts as served.
    value = QString();
    for (int slot = 0; slot < kParameterCount; ++slot) {
        if (asked == QLatin1String(kNames[slot])) {
            QString text = FParameters[slot];
            if (slot == 7) {
                // Cuts the path down to the file name at the last separator of either sort:
                // C:\in\a.csv has its last one at 5, so the text from 6 on, a.csv, remains. With
                // no separator both searches give -1 and the whole text stays.
                text = text.mid(std::max(text.lastIndexOf(u'/'), text.lastIndexOf(u'\\')) + 1);
            }
            value = text;
            break;
        }
    }
    return true;
}

void TDataReader::UpdateMapObject() {}

TRowReader& TDataReader::RowReaderOf(TDataSourceType kind) {
    // The search goes by row reader id, not by kind, so kinds that map to the same id share one
    // object and its connection.
    const TRowReaderId id = RowReaderFor(kind);
    for (auto& [existing, rowReader] : FRowReaders) {
        if (existing == id) {
            return *rowReader;
        }
    }
    std::unique_ptr<TRowReader> created = FRegistry.Create(id);
    if (!created) {
        throw ReaderError(msg::RowReaderNotBuilt(DataSourceTypeLogName(kind)));
    }
    FRowReaders.emplace_back(id, std::move(created));
    // The reference is to the object the unique_ptr owns, so it stays valid when the list grows,
    // and ends with SwitchOff or the reader itself.
    return *FRowReaders.back().second;
}

bool TDataReader::IsPrepared(TRowReaderId id) const {
    return std::any_of(FRowReaders.begin(), FRowReaders.end(),
                       [id](const auto& entry) { return entry.first == id; });
}

void TDataReader::SwitchOff(TRowReaderId id) {
    auto it = std::find_if(FRowReaders.begin(), FRowReaders.end(),
                           [id](const auto& entry) { return entry.first == id; });
    if (it == FRowReaders.end()) {
        return;
    }
    // Out of the list first, so a failing Disconnect still frees it.
    std::unique_ptr<TRowReader> rowReader = std::move(it->second);
    FRowReaders.erase(it);
    rowReader->Disconnect(*this);
}

// The row readers stay in the list, so IsPrepared still finds them and RowReaderOf returns the
// same objects for the next read.
void TDataReader::DisconnectAll() {
    for (auto& entry : FRowReaders) {
        entry.second->Disconnect(*this);
    }
}

}  // namespace kestrava
