// The statement builders of TImporterDM and the splitting of SQL texts.
#include "engine/targets/importer_dm.h"

namespace kestrava {

namespace {

bool IsMapped(const TZUBFieldDef& F) {
    return F.MappingType != TFieldMapingType::fmtNotMapped;
}

// Such a field puts its Expression into the SQL text as it stands and has no parameter, so the
// builders below leave its PID at -1.
bool IsSqlFunction(const TZUBFieldDef& F) {
    return F.MappingType == TFieldMapingType::fmtSqlFunction;
}

// The last "," of a list becomes a blank.
void CloseList(QString& List) {
    if (List.endsWith(u',')) {
        List.back() = u' ';
    }
}

// Drops the term that closes a condition list: the appended "1=1" goes with
// the " AND " before it, and stays alone when there is no condition.
QString CloseConditions(QString Text) {
    Text += QStringLiteral("1=1");
    Text.remove(QStringLiteral("AND 1=1"));
    return Text;
}

}  // namespace

// Only the closing quote is doubled, as the opening one cannot end the name: a]b becomes [a]]b]
// between brackets.
QString TImporterDM::QuotedName(const QString& Name) const {
    QString inner = Name;
    if (!FEQ.isEmpty()) {
        inner.replace(FEQ, FEQ + FEQ);
    }
    return FSQ + inner + FEQ;
}

// Builds one term for a field, used both as a condition and as a SET assignment. Field A with
// FieldNo 1 gives [A]=? for ODBC with brackets, and a blank and "A"=:F1 in the numbered form with
// double quotes. Only the numbered form carries FP, and BlankFirst matters only for the ODBC form.
QString TImporterDM::Condition(const TZUBFieldDef& F, bool ODBC, bool BlankFirst) const {
    if (IsSqlFunction(F)) {
        return QuotedName(F.FieldName) + u'=' + F.Expression;
    }
    if (ODBC) {
        return (BlankFirst ? QStringLiteral(" ") : QString()) + QuotedName(F.FieldName) +
               QStringLiteral("=?");
    }
    return u' ' + FP + QuotedName(F.FieldName) + QStringLiteral("=:F") + QString::number(F.FieldNo);
}

// One pass fills `columns` and `values`, so the two lists stay in step. InsertPID is the
// zero-based position of the field's parameter: for A, an unmapped field, a SQL function and C the
// PIDs are 0, -1, -1 and 1.
QString TImporterDM::CreateInsertStatement(TZUBFieldDefs& FieldsList, bool ODBC) {
    QString columns;
    QString values;
    std::int32_t pid = 0;
    for (TZUBFieldDef& f : FieldsList) {
        f.InsertPID = -1;
        if (!IsMapped(f)) {
            continue;
        }
        columns += FP + QuotedName(f.FieldName) + u',';
        if (IsSqlFunction(f)) {
            values += f.Expression;
        } else {
            values +=
                ODBC ? QStringLiteral("?") : QStringLiteral(":F") + QString::number(f.FieldNo);
            f.InsertPID = pid++;
        }
        values += u',';
    }
    // Tested after the loop, so that the InsertPIDs are set for a user's own statement as well.
    if (FConnection.UseUserDefinedSQL) {
        return FConnection.SqlInsert;
    }
    CloseList(columns);
    CloseList(values);
    return QStringLiteral("insert into ") + StatementTable() + QStringLiteral(" (") + columns +
           QStringLiteral(") ") + QStringLiteral("values (") + values + QStringLiteral(" )");
}

// A call has no column list, so the arguments simply follow the order of FieldsList. InsertPID is
// shared with the insert statement, which works because CreateStatements builds only one of the
// two.
QString TImporterDM::CreateODBCProcedureCall(TZUBFieldDefs& FieldsList) {
    QString params;
    std::int32_t pid = 0;
    for (TZUBFieldDef& f : FieldsList) {
        f.InsertPID = -1;
        if (!IsMapped(f)) {
            continue;
        }
        if (IsSqlFunction(f)) {
            params += f.Expression;
        } else {
            params += u'?';
            f.InsertPID = pid++;
        }
        params += u',';
    }
    CloseList(params);
    return QStringLiteral("{CALL ") + FConnection.TargetTable + u'(' + params +
           QStringLiteral(" )}");
}

// Only mapped keys enter the condition; an unmapped key is passed over like a field that is no
// key. CountPID counts these keys alone, so it can differ from the UpdatePID of the same field.
QString TImporterDM::CreateCountStatement(TZUBFieldDefs& FieldsList, bool ODBC) {
    QString where;
    std::int32_t pid = 0;
    for (TZUBFieldDef& f : FieldsList) {
        f.CountPID = -1;
        if (!f.Key || !IsMapped(f)) {
            continue;
        }
        where += Condition(f, ODBC, false) + QStringLiteral(" AND ");
        if (!IsSqlFunction(f)) {
            f.CountPID = pid++;
        }
    }
    if (FConnection.UseUserDefinedSQL) {
        return FConnection.SqlCount;
    }
    return CloseConditions(QStringLiteral("select count(*) as rec_count from ") + StatementTable() +
                           QStringLiteral(" where ") + where);
}

QString TImporterDM::CreateDeleteStatement(TZUBFieldDefs& FieldsList, bool ODBC) {
    QString where;
    std::int32_t pid = 0;
    for (TZUBFieldDef& f : FieldsList) {
        f.DeletePID = -1;
        if (!f.Key || !IsMapped(f)) {
            continue;
        }
        where += Condition(f, ODBC, true) + QStringLiteral(" AND ");
        if (!IsSqlFunction(f)) {
            f.DeletePID = pid++;
        }
    }
    if (FConnection.UseUserDefinedSQL) {
        return FConnection.SqlDelete;
    }
    return CloseConditions(QStringLiteral("delete from ") + StatementTable() +
                           QStringLiteral(" where ") + where);
}

QString TImporterDM::CreateUpdateStatement(TZUBFieldDefs& FieldsList, bool ODBC) {
    QString set;
    QString where;
    // One counter runs through both passes because the SET markers come before the WHERE markers
    // in the text. With keys A and B and a plain field C, C gets 0, A 1 and B 2.
    std::int32_t pid = 0;
    for (TZUBFieldDef& f : FieldsList) {
        f.UpdatePID = -1;
        if (f.Key || !IsMapped(f)) {
            continue;
        }
        set += Condition(f, ODBC, false) + u',';
        if (!IsSqlFunction(f)) {
            f.UpdatePID = pid++;
        }
    }
    for (TZUBFieldDef& f : FieldsList) {
        if (!f.Key || !IsMapped(f)) {
            continue;
        }
        where += Condition(f, ODBC, false) + QStringLiteral(" AND ");
        if (!IsSqlFunction(f)) {
            f.UpdatePID = pid++;
        }
    }
    if (FConnection.UseUserDefinedSQL) {
        return FConnection.SqlUpdate;
    }
    if (set.isEmpty()) {
        // Every mapped column is a key: the row found is already as the
        // source has it, and the statement still needs a column to set.
        for (const TZUBFieldDef& f : FieldsList) {
            if (f.Key && IsMapped(f)) {
                const QString name = FP + QuotedName(f.FieldName);
                // Names only, no marker, so the key PIDs given above still fit.
                set += u' ' + name + u'=' + name + u',';
            }
        }
    }
    CloseList(set);
    return CloseConditions(QStringLiteral(" update ") + StatementTable() + QStringLiteral(" SET ") +
                           set + QStringLiteral(" Where ") + where);
}

// Texts from an earlier run are cleared first, so a statement the transformation does not use is
// empty. A PID is rewritten only by the builder of its own statement: after ttUPDATE the
// InsertPID, CountPID and DeletePID are what they were before.
void TImporterDM::CreateStatements(TZUBFieldDefs& FieldsList, bool ODBC) {
    InsertSQL.clear();
    CountSQL.clear();
    UpdateSQL.clear();
    DeleteSQL.clear();
    using T = TTransformationType;
    const T type = FConnection.TransformationType;
    if (type == T::ttADD || type == T::ttADDONLY || type == T::ttADDUPDATE) {
        InsertSQL = FConnection.TableType == TTargetTableType::ttStoredProcedure
                        ? CreateODBCProcedureCall(FieldsList)
                        : CreateInsertStatement(FieldsList, ODBC);
    }
    if (type == T::ttADDONLY || type == T::ttADDUPDATE) {
        CountSQL = CreateCountStatement(FieldsList, ODBC);
    }
    if (type == T::ttADDUPDATE || type == T::ttUPDATE) {
        UpdateSQL = CreateUpdateStatement(FieldsList, ODBC);
    }
    if (type == T::ttDELETE) {
        DeleteSQL = CreateDeleteStatement(FieldsList, ODBC);
    }
}

// Splits at lines that hold nothing but the separator, whatever their case or surrounding blanks,
// so an empty separator makes every blank line a split. Kept lines are not trimmed, a part of
// blanks only is dropped, and the last part needs no separator after it.
QStringList SqlScriptParts(const QStringList& Lines, const QString& Separator) {
    const QString separator = Separator.trimmed().toUpper();
    QStringList parts;
    QStringList part;
    auto flush = [&] {
        const QString text = part.join(u'\n');
        if (!text.trimmed().isEmpty()) {
            parts << text;
        }
        part.clear();
    };
    for (const QString& line : Lines) {
        if (line.trimmed().toUpper() == separator) {
            flush();
        } else {
            part << line;
        }
    }
    flush();
    return parts;
}

QStringList TImporterDM::ScriptParts(const QStringList& Sql) const {
    // Variables are replaced in the joined text, before the split, so a value may bring in new
    // lines or a separator line.
    return SqlScriptParts(
        FOnReplaceVariables ? FOnReplaceVariables(Sql.join(u'\n')).split(u'\n') : Sql,
        FConnection.SQL_SEPARATOR);
}

}  // namespace kestrava
