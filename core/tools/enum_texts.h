// Text forms of the shared enumerations, the classification of column type
// names, and the image indexes of kinds and repository objects.
//
// The policy texts are part of the job-script format: the writers give the
// display texts, the readers take them back without regard to case (after a
// locale-aware upper-casing) and give value 0 for a text they do not know;
// the TryStrTo readers give none instead.
//
// Pure functions; thread-safe.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "core/date_parts.h"
#include "core/kinds.h"
#include "core/reader_connection.h"

namespace kestrava {

// "ADD Records", "ADD New Records", "ADD New and UPDATE Old Records",
// "UPDATE Records", "DELETE Records".
QString TransformationTypeToStr(TTransformationType type);

QString MappingTypeToStr(TFieldMapingType type);
TFieldMapingType StrToMappingType(const QString& text);
std::optional<TFieldMapingType> TryStrToMappingType(const QString& text);

QString IfNullToStr(TIfNull policy);
TIfNull StrToIfNull(const QString& text);
std::optional<TIfNull> TryStrToIfNull(const QString& text);

// oeSetToSysdate and oeDiscard are written "Abort" and so read back as oeAbort.
QString OnErrorTypeToStr(TOnErrorType policy);
TOnErrorType StrToOnErrorType(const QString& text);
std::optional<TOnErrorType> TryStrToOnErrorType(const QString& text);

// "True" or "False".
QString BoolToText(bool value);

// The name of a kind as the log writes it ("Unknown" for kinds without one).
QString DataSourceTypeLogName(TDataSourceType kind);

// "Connection Type is: " followed by the log name of the source's kind.
QString GetSourceTypeText(const TReaderConnection& connection);

// The field type class of a column type name as the database reports it.
// Callers pass the name in upper case; the comparison is exact, so lower-case
// names are dftString. Both the spelling "VARYNG" and "VARYING" are known.
TZubFieldType TypeNameToFieldType(const QString& typeName);

// Whether the (upper-case) type name is one of the long or binary types.
bool IsBlobTypeName(const QString& typeName);

// Whether the time stamp holds no date and no time at all.
bool IsZeroTimeStamp(const TSQLTimeStamp& stamp);

// "YYYY-MM-DD HH:NN:SS" with leading zeros, as 8-bit text.
QByteArray SQLTimeStampToAnsiStr(const TSQLTimeStamp& stamp);

// The picture of a source or target kind number in the shared image list;
// -1 for kinds that have none.
int GetConnectionImageIndex(int kind);

// The picture of a row of the SQL workbench's object list: by its
// "OBJECT_TYPE" code, or by its "CONNECTION_TYPE" code when the row has no
// object type column; 0 for codes without a picture.
int GetObjectImageIndex(std::optional<int> objectType, int connectionType);

}  // namespace kestrava
