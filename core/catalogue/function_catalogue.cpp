/*
 * Builds a list of script functions, placeholders, code templates and procedures, each with a
 * category, and answers lookups by name or category. ZubFunctions keeps the list in a static that
 * Build fills on the first call; GetFunctionIndex and GetFunctionNames scan it from the front.
 * Build hands one Builder to the Add functions in turn, and the Builder appends to Build's vector,
 * so the order of those calls is the order of the list. Callers see that order, since an index is
 * a position in it. The entries are text alone; nothing here runs what they describe.
 */
#include "core/catalogue/function_catalogue.h"

#include <initializer_list>

namespace kestrava {

namespace {

using enum TZubFunctionType;

// One row of a literal table. It has no category, because Builder::Add takes that once for the
// whole block. The pointers refer to string literals, and Add turns them into QString, so the list
// itself holds no pointer into a row.
struct Entry {
    // The key for GetFunctionIndex: the bare name, without parentheses or parameters.
    const char* name;
    // For a function this is the form of the call, often with the result type after a colon, as in
    // Trim(String):String. A function without parameters shows just name and type, as in Now:Date.
    const char* example;
    const char* description;
};

// Appends entries to a vector owned by someone else and keeps no other state, so that many small
// functions can fill one list. Add takes rows written out in full; the other methods derive texts
// from a name or fix the category, which gives entries of one kind the same form.
class Builder {
  public:
    // Stores a reference, so the vector must outlive the Builder. Entries already in the vector
    // stay, as the methods do nothing but append.
    explicit Builder(std::vector<TZubFunction>& entries) : entries_(entries) {}

    // Appends the rows in their written order, all under the same category. Names are not checked
    // against the list, so a repeated name becomes a second entry.
    void Add(TZubFunctionType type, std::initializer_list<Entry> block) {
        for (const Entry& e : block) {
            // The braces fill TZubFunction by position: name, example, description, category. The
            // three texts are all passed as QString, so the compiler would not notice if two of
            // them were swapped.
            entries_.push_back({QString::fromUtf8(e.name), QString::fromUtf8(e.example),
                                QString::fromUtf8(e.description), type});
        }
    }

    // The checksum of a text and of a file, for each digest name.
    void AddDigests(TZubFunctionType type, bool of_file) {
        // The category and the flag are separate arguments, and nothing here checks that they fit
        // together: AddStrings passes zuftString with false, AddFileSystem passes zuftFileSystem
        // with true.
        for (const char* digest : kDigests) {
            const QString name = QString::fromLatin1(digest);
            if (of_file) {
                // MD5 becomes FileMD5 with the example FileMD5(FileName,Format). The prefix is
                // what keeps it apart from the text function, because GetFunctionIndex searches by
                // name alone and knows no category.
                entries_.push_back(
                    {"File" + name, "File" + name + "(FileName,Format)",
                     "Returns " + name + " checksum of a File, Format 0=HEX ,1=Base64", type});
            } else {
                // MD5 keeps its name here and gets the example MD5(String,Format).
                entries_.push_back(
                    {name, name + "(String,Format)",
                     "Returns " + name + " checksum of a String, Format 0=HEX ,1=Base64", type});
            }
        }
    }

    // Day ... SecondS: a part of a date given as text with its format mask.
    void AddDateParts(std::initializer_list<const char*> names) {
        for (const char* part : names) {
            const QString name = QString::fromLatin1(part);
            // For Day the example is Day(Date,Format):Integer and the description is a sample
            // call, Day('01012003','DDMMYYYY'). Both texts and the category are fixed, so this
            // method suits just those functions that take a date and its format and return an
            // integer.
            entries_.push_back({name, name + "(Date,Format):Integer",
                                name + "('01012003','DDMMYYYY')", zuftDatetime});
        }
    }

    // A placeholder has a name and nothing else: example and description are null strings, so code
    // that shows an entry must cope with both being empty. The angle brackets are part of the
    // name; GetFunctionIndex finds <username> but returns -1 for username.
    void AddPlaceholders(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            entries_.push_back({QString::fromUtf8(name), QString(), QString(), zuftVariables});
        }
    }

    // A template's example is the code the editor inserts, CR LF between lines.
    void AddTemplate(const char* name, std::initializer_list<const char*> lines,
                     const char* description) {
        QStringList code;
        for (const char* line : lines) {
            // Lines are taken as they stand, so leading blanks in the literals become the
            // indentation of the template.
            code << QString::fromUtf8(line);
        }
        // join puts the separator between lines and none after the last. The three lines of
        // "Default Template" become "begin\r\n Result:=12\r\nend;", and a template of one line
        // stays unchanged.
        entries_.push_back({QString::fromUtf8(name), code.join("\r\n"),
                            QString::fromUtf8(description), zuftTemplates});
    }

    // The example is the name with a semicolon, so Break gives "Break;". The name goes through
    // fromLatin1 and should stay plain ASCII; only the description is read as UTF-8.
    void AddProcedure(const char* name, const char* description) {
        entries_.push_back({QString::fromLatin1(name), QString::fromLatin1(name) + ";",
                            QString::fromUtf8(description), zuftProcedures});
    }

  private:
    // Shared by the text and the file form, so the two cannot drift apart. One more name here adds
    // two entries to the list, and the entries after each insertion move up. The order here is the
    // order in which the names are listed.
    static constexpr const char* kDigests[] = {
        "CRC16", "CRC24",     "CRC32", "Adler32", "CRC64",  "eDonkey", "eMule",  "MD4",
        "MD5",   "RIPEMD160", "SHA1",  "SHA224",  "SHA256", "SHA384",  "SHA512", "Whirlpool"};

    // Not owned: entries go straight into the vector that Build returns, with no copy to hand over
    // at the end.
    std::vector<TZubFunction>& entries_;
};

// Fills positions 0 to 57 of the list: 20 rows, 16 digests and 22 more rows. AddMoreStrings adds
// another 11 names of this category much later, so the 69 entries of zuftString do not lie
// together, and a range of positions cannot stand for the category.
void AddStrings(Builder& b) {
    // The word var in an example marks a parameter that must be a variable because the function
    // changes it, as in Insert(Source,var String,Index). Delete has no var: it returns the new
    // string instead.
    b.Add(zuftString,
          {
              {"LowerCase", "LowerCase(String):String", "Converts a string to lower case"},
              {"AnsiUpperCase", "AnsiUpperCase(String):String",
               "Converts a string to upper case, every letter of the alphabet"},
              {"AnsiLowerCase", "AnsiLowerCase(String):String",
               "Converts a string to lower case, every letter of the alphabet"},
              {"AnsiCompareStr", "AnsiCompareStr(S1,S2):Integer",
               "Compares two strings by the user's locale, case-sensitive: -1 when S1 sorts first, "
               "0 when equal, 1 otherwise"},
              {"AnsiCompareText", "AnsiCompareText(S1,S2):Integer",
               "Compares two strings by the user's locale ignoring case: -1, 0 or 1"},
              {"AnsiStrLIComp", "AnsiStrLIComp (S1,S2,MaxLen)",
               "Compares the first MaxLen characters of two strings ignoring case: -1, 0 or 1"},
              {"AnsiLastChar", "AnsiLastChar(String):String",
               "Returns the last character of a string, an empty string for an empty one"},
              {"Trim", "Trim(String):String",
               "Removes leading and trailing spaces and control characters"},
              {"TrimLeft", "TrimLeft(String):String",
               "Removes leading spaces and control characters"},
              {"TrimRight", "TrimRight(String):String",
               "Removes trailing spaces and control characters"},
              {"QuotedStr", "QuotedStr(String):String",
               "Returns the string in single quotes, quotes inside doubled"},
              {"AnsiQuotedStr", "AnsiQuotedStr(String,Quote):String",
               "Returns the string in the quote character Quote, quotes inside doubled"},
              {"AnsiExtractQuotedStr", "AnsiExtractQuotedStr(var String,Quote):String",
               "Returns the quoted text at the start of a string variable with doubled quotes made "
               "single, and leaves the rest in the variable"},
              {"AnsiPos", "AnsiPos(SubStr,String):Integer",
               "Returns the position of SubStr in String counted from 1, 0 when it is missing"},
              {"Chr", "Chr(Code):String", "Returns the character with the given code"},
              {"Length", "Length(String):Integer", "Returns the number of characters in a string"},
              {"Copy", "Copy(String,Index,Count):String",
               "Returns Count characters of a string from position Index (counted from 1)"},
              {"Pos", "Pos(SubStr,String):Integer",
               "Returns the position of SubStr in String counted from 1, 0 when it is missing"},
              {"Delete", "Delete(String,Index,Count):String",
               "Returns the string without Count characters from position Index (counted from 1)"},
              {"Insert", "Insert(Source,var String,Index)",
               "Inserts Source into a string variable at position Index (counted from 1)"},
          });
    // The flag false selects the text form. The digests take positions 20 to 35, with MD5 at 28.
    b.AddDigests(zuftString, false);
    // A second block is needed because the digest entries before it come from a loop and cannot
    // stand inside a literal list. GUID follows Whirlpool at position 36.
    b.Add(zuftString,
          {
              {"GUID", "GUID:String", "Returns a new globally unique identifier"},
              {"StrGetLine", "StrGetLine(String,FieldNo,Delimiter,Quote):String",
               "Call StrGetLine to part of delimited string"},
              {"DeleteCharacters", "DeleteCharacters(String,Characters):String",
               "Removes every occurrence of the given characters from a string"},
              {"DeleteLeadingCharacters", "DeleteLeadingCharacters(String,Characters):String",
               "Removes the given characters from the start of a string"},
              {"DeleteTrailingCharacters", "DeleteTrailingCharacters(String,Characters):String",
               "Removes the given characters from the end of a string"},
              {"KeepCharacters", "KeepCharacters(String,Characters):String",
               "Keeps only the given characters of a string"},
              {"EnsureNoPrefix", "EnsureNoPrefix(String,Prefix):String",
               "Removes Prefix from the start of the string when it is there"},
              {"EnsureNoSuffix", "EnsureNoSuffix(String,Suffix):String",
               "Removes Suffix from the end of the string when it is there"},
              {"EnsurePrefix", "EnsurePrefix(String,Prefix):String",
               "Adds Prefix to the start of the string unless it is already there"},
              {"EnsureSuffix", "EnsureSuffix(String,Suffix):String",
               "Adds Suffix to the end of the string unless it is already there"},
              {"EscapeString", "EscapeString(String):String",
               "Escapes control characters and backslashes so that the text stays on one line"},
              {"UnEscapeString", "UnEscapeString(String):String",
               "Turns the escapes of EscapeString back into the characters they stand for"},
              {"LeftDelete", "LeftDelete(String,Count):String",
               "Removes Count characters from the start of the string"},
              {"LeftPad", "LeftPad(S,Length,Char):String",
               "Pads Left part of the string with Character Char"},
              {"RightDelete", "RightDelete(String,Count):String",
               "Removes Count characters from the end of the string"},
              {"RegularExpression", "RegularExpression(String,Expression):Boolean",
               "Returns True when the string matches the regular expression"},
              {"EncodeXMLElement", "EncodeXMLElement(String,Encoding):String",
               "Encodes a text for use as XML element content"},
              {"DecodeXMLElement", "DecodeXMLElement(String,Encoding):String",
               "Decodes XML element content into plain text"},
              {"EncodeXMLAttribute", "EncodeXMLAttribute(String,Encoding):String",
               "Encodes a text for use as an XML attribute value"},
              {"DecodeXMLAttribute", "DecodeXMLAttribute(String,Encoding):String",
               "Decodes an XML attribute value into plain text"},
              {"EncodeXMLString", "EncodeXMLString(String):String",
               "Replaces the XML special characters by their entities"},
              {"DecodeXMLString", "DecodeXMLString(String):String",
               "Replaces XML entities by the characters they stand for"},
          });
}

// Runs after AddVariables, so UpperCase stands at position 261 while LowerCase stands at 0. In the
// names listed for zuftString it comes right after DecodeXMLString, because the filter skips what
// lies between.
void AddMoreStrings(Builder& b) {
    // ProperCase and FirstUp share one description but need a row each, since a name without its
    // own entry cannot be found.
    b.Add(
        zuftString,
        {
            {"UpperCase", "UpperCase(String):String", "Converts a string to upper case"},
            {"Replace", "Replace(String,Old,New):String",
             "Replaces every occurrence of Old in the string by New"},
            {"SubString", "SubString(String,Start,Count):String",
             "Returns Count characters of the string from position Start"},
            {"RightString", "RightString(String,Count):String",
             "Returns the last Count characters of the string"},
            {"LeftString", "LeftString(String,Count):String",
             "Returns the first Count characters of the string"},
            {"AddCharLeft", "AddCharLeft(Char,String,Count):String",
             "Adds char to the string making length of resulting string equal to Count"},
            {"AddCharRight", "AddCharRight(Char,String,Count):String",
             "Adds char to the end of the string making length of resulting string equal to Count"},
            {"MakeString", "MakeString(Char,Count):String",
             "Returns a string of Count characters Char"},
            {"DeleteSpaces", "DeleteSpaces(String):String", "\"two  spaces\" -> \"two spaces\""},
            {"ProperCase", "ProperCase(String):String",
             "Makes the first letter of every word upper case and the others lower case"},
            {"FirstUp", "FirstUp(String):String",
             "Makes the first letter of every word upper case and the others lower case"},
        });
}

// Twelve entries at positions 58 to 69. The other five of the category come from
// AddMoreConversions, near the end of the list.
void AddConversions(Builder& b) {
    b.Add(
        zuftConversion,
        {
            {"IntToStr", "IntToStr(String):String", "Converts an integer to a string"},
            {"IntToHex", "IntToHex(Value,Digits):String",
             "Converts an integer to hexadecimal digits, at least Digits of them"},
            {"StrToInt", "StrToInt(String):Integer",
             "Converts a string to an integer; the string must hold a whole number"},
            {"StrToIntDef", "StrToIntDef(String,Default):Integer",
             "Converts a string to an integer, Default when it holds none"},
            {"FloatToStr", "FloatToStr(Value):String",
             "Converts a floating point number to a string with up to 15 significant digits"},
            {"StrToFloat", "StrToFloat(String):Float",
             "Converts a string to a floating point number"},
            {"DateToStr", "DateToStr(Date):String", "Converts the date part of a date to a string"},
            {"TimeToStr", "TimeToStr(Date):String", "Converts the time part of a date to a string"},
            {"DateTimeToStr", "DateTimeToStr(Date):String", "Converts a date and time to a string"},
            {"StrToDate", "StrToDate(String):Date",
             "Converts a string in the short date format to a date"},
            {"StrToTime", "StrToTime(String):Date", "Converts a string to a time"},
            {"StrToDateTime", "StrToDateTime(String):Date", "Converts a string to a date and time"},
        });
}

// Five entries at positions 291 to 295. Names such as StringToInteger and StrToInt are separate
// entries: a lookup compares whole names and knows nothing of functions that do similar work.
void AddMoreConversions(Builder& b) {
    b.Add(zuftConversion,
          {
              {"StringToNumber", "StringToNumber(String):Float",
               "Converts a string to a floating point number"},
              {"NumberToString", "NumberToString(Number):String", "Converts a number to a string"},
              {"StringToInteger", "StringToInteger(String):Integer",
               "Converts a string to an integer"},
              {"IntegerToString", "IntegerToString(Integer):String",
               "Converts an integer to a string"},
              {"FormatStrToDate", "FormatStrToDate",
               "FormatStrToDate(String,Format):Date ,Converts String into date"},
          });
}

// Adds 38 entries at positions 70 to 107, the whole of zuftFileSystem: 19 rows, the 16 file
// digests and three more rows.
void AddFileSystem(Builder& b) {
    b.Add(zuftFileSystem,
          {
              {"FileAge", "FileAge(FileName):Integer",
               "Returns the time stamp of a file as a packed date and time, -1 when the file does "
               "not exist"},
              {"FileExists", "FileExists(FileName):Boolean", "Returns True when the file exists"},
              {"DeleteFile", "DeleteFile(FileName):Boolean",
               "Deletes a file; True when it was deleted"},
              {"RenameFile", "RenameFile(OldName,NewName):Boolean",
               "Renames a file; True when it was renamed"},
              {"ChangeFileExt", "ChangeFileExt(FileName,Extension):String",
               "Returns the file name with another extension"},
              {"ExtractFilePath", "ExtractFilePath(FileName):String",
               "Returns the folder part of a file name with the trailing separator"},
              {"ExtractFileDir", "ExtractFileDir(FileName):String",
               "Returns the folder part of a file name without the trailing separator"},
              {"ExtractFileDrive", "ExtractFileDrive(FileName):String",
               "Returns the drive or network share part of a file name"},
              {"ExtractFileName", "ExtractFileName(FileName):String",
               "Returns the name and extension part of a file name"},
              {"ExtractFileExt", "ExtractFileExt(FileName):String",
               "Returns the extension of a file name, with its dot"},
              {"ExpandFileName", "ExpandFileName(FileName);String",
               "Returns the full path of a file name relative to the current folder"},
              {"ExpandUNCFileName", "ExpandUNCFileName(FileName):String",
               "Returns the full path of a file name in network form where it has one"},
              {"ExtractRelativePath", "ExtractRelativePath(BaseName,DestName):String",
               "Returns the path of DestName relative to the folder of BaseName"},
              {"DiskFree", "DiskFree(Drive):Integer",
               "Returns the free bytes of a drive, 0 for the current one; -1 for an invalid drive"},
              {"DiskSize", "DiskSize(Drive):Integer",
               "Returns the size in bytes of a drive, 0 for the current one; -1 for an invalid "
               "drive"},
              {"GetCurrentDir", "GetCurrentDir:String", "Returns the current folder"},
              {"SetCurrentDir", "SetCurrentDir(Dir):Boolean",
               "Makes a folder the current folder; True when it succeeded"},
              {"CreateDir", "CreateDir(Dir):Boolean", "Creates a folder; True when it was created"},
              {"RemoveDir", "RemoveDir(Dir):Boolean",
               "Removes an empty folder; True when it was removed"},
          });
    // The flag true gives the names their File prefix. They take positions 89 to 104, with FileMD5
    // at 97.
    b.AddDigests(zuftFileSystem, true);
    b.Add(zuftFileSystem,
          {
              {"FileSize", "FileSize(FileName):Integer", "Returns the size of a file in bytes"},
              {"FileLine", "FileLine(FileName,LineNo):String", "Returns one line of a text file"},
              {"CopyFile", "CopyFile(SourceFile,TargetFile,Overwrite)",
               "The CopyFile function copies an existing file to a new file."},
          });
}

// Nine entries at positions 108 to 116. Sign, the tenth of the category, is added by
// AddMoreNumbers.
void AddNumbers(Builder& b) {
    b.Add(zuftNumber,
          {
              {"Abs", "Abs(Number):Number", "Returns the absolute value of a number"},
              {"Floor", "Floor(Number):Integer", "Rounds a number down to the next whole number"},
              {"Round", "Round(Number):Integer",
               "Rounds a number to the nearest whole number, halves to the even one"},
              {"Trunc", "Trunc(Number):Integer", "Cuts off the fraction of a number"},
              {"Ceil", "Ceil(Number):Integer", "Rounds a number up to the next whole number"},
              {"Max", "Max(A,B):Number", "Returns the greater of two numbers"},
              {"Min", "Min(A,B):Number", "Returns the smaller of two numbers"},
              {"RandG", "RandG(Mean,StdDev):Float",
               "Returns a random number from a normal distribution with the given mean and "
               "standard deviation"},
              {"RandomRange", "RandomRange(From,To):Integer",
               "Returns a random whole number from From up to but not including To"},
          });
}

// A single entry at position 272, between FirstUp and Year. Moving it into AddNumbers would shift
// the entries from position 117 up to there by one.
void AddMoreNumbers(Builder& b) {
    b.Add(zuftNumber, {
                          {"Sign", "Sign(Number):Integer",
                           "Returns -1 for a negative number, 0 for zero, 1 for a positive one"},
                      });
}

// Eleven entries at positions 117 to 127. The examples for Date, Time and Now have no parentheses:
// in Date:Date the first word is the function and the second its result type.
void AddDates(Builder& b) {
    b.Add(zuftDatetime, {
                            {"EncodeDate", "EncodeDate(Year,Month,Day):Date",
                             "Returns the date of a year, month and day"},
                            {"EncodeTime", "EncodeTime(Hour,Min,Sec,MSec):Date",
                             "Returns the time of an hour, minute, second and millisecond"},
                            {"DayOfWeek", "DayOfWeek(Date):Integer",
                             "Returns the day of the week, 1 for Sunday to 7 for Saturday"},
                            {"Date", "Date:Date", "Returns today's date"},
                            {"Time", "Time:Date", "Returns the current time of day"},
                            {"Now", "Now:Date", "Returns the current date and time"},
                            {"IncMonth", "IncMonth(Date,Months):Date",
                             "Adds a number of months to a date; a day beyond the end of the month "
                             "becomes its last day"},
                            {"IsLeapYear", "IsLeapYear(Year):Boolean",
                             "Returns True when the year is a leap year"},
                            {"FormatDateTime", "FormatDateTime(Format,Date):String",
                             "Formats a date and time by a format such as 'yyyy-mm-dd hh:nn:ss'"},
                            {"UTCToLocalDateTime", "UTCToLocalDateTime(Date):Date",
                             "Converts a date and time in UTC to local time"},
                            {"LocalDateTimeToUTC", "LocalDateTimeToUTC(Date):Date",
                             "Converts a local date and time to UTC"},
                        });
}

// Adds 18 entries at positions 273 to 290: two rows, ten names from AddDateParts and six more
// rows.
void AddMoreDates(Builder& b) {
    // These two rows read exactly as AddDateParts would produce them. A change to the wording
    // there has to be repeated here if the date parts are to stay alike.
    b.Add(zuftDatetime, {
                            {"Year", "Year(Date,Format):Integer", "Year('01012003','DDMMYYYY')"},
                            {"Month", "Month(Date,Format):Integer", "Month('01012003','DDMMYYYY')"},
                        });
    // Positions 275 to 284. Day and DayS are two entries with the same form of text; a lookup
    // compares the whole name, so neither is taken for the other.
    b.AddDateParts({"Day", "Hour", "Minute", "Second", "YearS", "MonthS", "DayS", "HourS",
                    "MinuteS", "SecondS"});
    // In these rows the description carries more than a sentence: a sample call, or the list of
    // values that ChangeType may take. The lists differ, as MONTH_EXACT appears for DateDiffS
    // alone.
    b.Add(zuftDatetime,
          {
              {"IncDateS", "teS=IncDateS(Date,Format,ChangeType,ChangeBy):String",
               "IncDateS('01012003','DDMMYYYY','YEAR',1) ChangeType in "
               "YEAR,MONTH,WEEK,DAY,HOUR,MINUTE,SECOND"},
              {"DateDiffS", "DateDiffS(Date1,Format1,Date2,Format2,ChangeType):String",
               "DateDiffS('20030101','YYYYMMDD','20000101','YYYYMMDD','YEAR') ChangeType in "
               "YEAR,MONTH,MONTH_EXACT,WEEK,DAY,HOUR,MINUTE,SECOND"},
              {"DecDateS", "DecDateS(Date,Format,ChangeType,ChangeBy):String",
               "DecDateS('01012003','DDMMYYYY','YEAR',1) ChangeType in "
               "YEAR,MONTH,WEEK,DAY,HOUR,MINUTE,SECOND"},
              {"GetSystemDate", "GetSystemDate(Format):String",
               "Returns the current date and time formatted by Format"},
              {"DateToEpoch", "DateToEpoch(Date,Format):String",
               "Returns the seconds since 1 January 1970 of a date given as text with its format"},
              {"EpochToDate", "EpochToDate(Seconds):String",
               "Returns the date and time of a number of seconds since 1 January 1970"},
          });
}

// Twelve entries at positions 128 to 139; AddMoreMisc adds three more of the category later.
void AddMisc(Builder& b) {
    b.Add(
        zuftMisc,
        {
            {"High", "High(X)",
             "Returns the highest index of a string or the highest value of an ordinal type"},
            {"Low", "Low(X)",
             "Returns the lowest index of a string or the lowest value of an ordinal type"},
            {"SetLength", "SetLength(var String,Length)", "Sets the length of a string variable"},
            {"SetVariable", "SetVariable('VariableName',Value)",
             "Stores a value in a job variable and passes it to the host"},
            {"GetVariable", "GetVariable('VariableName'):String",
             "Returns the value of a job variable, or of the host's variable when the job has "
             "none"},
            {"SetPackageVariable", "SetPackageVariable('VariableName',Value)",
             "Passes a value to the host's package variable and stores it in the job variable"},
            {"GetPackageVariable", "GetPackageVariable('VariableName'):String",
             "Returns the host's package variable, or the job variable when the host has none"},
            {"ExecuteObject", "ExecuteObject(ObjectId)",
             "Executes tranformation, import, sql script or package"},
            {"FileToString", "FileToString(FileName):String", "Returns the content of a text file"},
            {"StringToFile", "StringToFile(FileName,String)", "Writes a string into a file"},
            {"CommandLineParameter", "CommandLineParameter(Index):String",
             "Returns a parameter of the program's command line"},
            {"ReleaseMemory", "ReleaseMemory",
             "For memory usage monitoring only, do not use without support advice"},
        });
}

// Three entries at positions 296 to 298, the last ones before the templates.
void AddMoreMisc(Builder& b) {
    // The compiler joins neighbouring literals with nothing between them, so "OUTPUT_" and
    // "RECORDNUMBER" read as the one name OUTPUT_RECORDNUMBER. When rewrapping this list, keep the
    // commas inside the quotes, or two names run together.
    b.Add(zuftMisc, {
                        {"Iif", "Iif(expr1,expr2,expr3)",
                         "Returns expr2 if expr1 is true otherwise returns expr3"},
                        {"GetSystemVariable", "GetSystemVariable('VARIABLENAME'):string",
                         "VARIABLENAME=COMPUTERNAME,OSUSERNAME,DBUSERNAME,BLOCKNUMBER,LINENUMBER,"
                         "RECORDNUMBER,SYSTEM_DATE,SOURCE_FILE_NAME,SOURCE_TABLE_NAME,OUTPUT_"
                         "RECORDNUMBER,SOURCE_FILE_CREATION_DATE"},
                        {"GetExcelCellValue", "GetExcelCellValue(FileName,Sheet,Cell):String",
                         "Returns the value of a cell of an Excel workbook"},
                    });
}

// Adds 53 entries at positions 140 to 192, the whole of zuftMath. Unlike most of the other
// categories it comes from a single block.
void AddMath(Builder& b) {
    // Tan and ArcTan each appear twice with the same texts: Tan at positions 146 and 191, ArcTan
    // at 147 and 159. GetFunctionIndex returns the earlier position, and GetFunctionNames lists
    // both. Removing one of a pair would move the positions of the entries after it.
    b.Add(zuftMath,
          {
              {"Sqr", "Sqr(X)", "Returns the square of X"},
              {"Sqrt", "Sqrt(X)", "Returns the square root of X"},
              {"Exp", "Exp(X)", "Returns e raised to the power X"},
              {"Ln", "Ln(X)", "Returns the natural logarithm of X"},
              {"Sin", "Sin(X)", "Returns the sine of an angle in radians"},
              {"Cos", "Cos(X)", "Returns the cosine of an angle in radians"},
              {"Tan", "Tan(X)", "Returns the tangent of an angle in radians"},
              {"ArcTan", "ArcTan(X)", "Returns the arctangent of X in radians"},
              {"PI", "PI", "The number pi, 3.14159265358979"},
              {"ArcCos", "ArcCos(X)", "Returns the inverse cosine of X (from -1 to 1) in radians"},
              {"ArcCosh", "ArcCosh(X)", "Returns the inverse hyperbolic cosine of X (1 or more)"},
              {"ArcCot", "ArcCot(X)", "Returns the inverse cotangent of X in radians"},
              {"ArcCotH", "ArcCotH(X)", "Returns the inverse hyperbolic cotangent of X"},
              {"ArcCsc", "ArcCsc(X)", "Returns the inverse cosecant of X in radians"},
              {"ArcCscH", "ArcCscH(X)", "Returns the inverse hyperbolic cosecant of X"},
              {"ArcSec", "ArcSec(X)", "Returns the inverse secant of X in radians"},
              {"ArcSecH", "ArcSecH(X)", "Returns the inverse hyperbolic secant of X"},
              {"ArcSin", "ArcSin(X)", "Returns the inverse sine of X (from -1 to 1) in radians"},
              {"ArcSinh", "ArcSinh(X)", "Returns the inverse hyperbolic sine of X"},
              {"ArcTan", "ArcTan(X)", "Returns the arctangent of X in radians"},
              {"ArcTanh", "ArcTanh(X)",
               "Returns the inverse hyperbolic tangent of X (between -1 and 1)"},
              {"Cosecant", "Cosecant(X)", "Returns the cosecant (1 / sine) of an angle in radians"},
              {"Cosh", "Cosh(X)", "Returns the hyperbolic cosine of X"},
              {"Cot", "Cot(X)", "Returns the cotangent of an angle in radians"},
              {"Cotan", "Cotan(X)", "Returns the cotangent of an angle in radians"},
              {"CotH", "CotH(X)", "Returns the hyperbolic cotangent of X"},
              {"Csc", "Csc(X)", "Returns the cosecant (1 / sine) of an angle in radians"},
              {"CscH", "CscH(X)", "Returns the hyperbolic cosecant of X"},
              {"CycleToDeg", "CycleToDeg(Cycles)", "Converts full turns to degrees"},
              {"CycleToGrad", "CycleToGrad(Cycles)", "Converts full turns to grads"},
              {"CycleToRad", "CycleToRad(Cycles)", "Converts full turns to radians"},
              {"DegToCycle", "DegToCycle(Degrees)", "Converts degrees to full turns"},
              {"DegToGrad", "DegToGrad(Degrees)", "Converts degrees to grads"},
              {"DegToRad", "DegToRad(Degrees)", "Converts degrees to radians"},
              {"GradToCycle", "GradToCycle(Grads)", "Converts grads to full turns"},
              {"GradToDeg", "GradToDeg(Grads)", "Converts grads to degrees"},
              {"GradToRad", "GradToRad(Grads)", "Converts grads to radians"},
              {"Hypot", "Hypot(X,Y)",
               "Returns the length of the hypotenuse, the square root of X*X + Y*Y"},
              {"IntPower", "IntPower(Base,Exponent)", "Raises Base to a whole-number Exponent"},
              {"Ldexp", "Ldexp(X,P)", "Returns X times 2 raised to the power P"},
              {"LnXP1", "LnXP1(X)",
               "Returns the natural logarithm of X + 1, exact also for X near 0"},
              {"Log10", "Log10(X)", "Returns the logarithm of X to base 10"},
              {"Log2", "Log2(X)", "Returns the logarithm of X to base 2"},
              {"LogN", "LogN(Base,X)", "Returns the logarithm of X to the given base"},
              {"Power", "Power(Base,Exponent)", "Raises Base to any power"},
              {"RadToCycle", "RadToCycle(Radians)", "Converts radians to full turns"},
              {"RadToDeg", "RadToDeg(Radians)", "Converts radians to degrees"},
              {"RadToGrad", "RadToGrad(Radians)", "Converts radians to grads"},
              {"Sec", "Sec(X)", "Returns the secant (1 / cosine) of an angle in radians"},
              {"SecH", "SecH(X)", "Returns the hyperbolic secant of X"},
              {"Sinh", "Sinh(X)", "Returns the hyperbolic sine of X"},
              {"Tan", "Tan(X)", "Returns the tangent of an angle in radians"},
              {"Tanh", "Tanh(X)", "Returns the hyperbolic tangent of X"},
          });
}

// Adds 68 names at positions 193 to 260, the whole of zuftVariables.
void AddVariables(Builder& b) {
    // Upper and lower case do not matter in a lookup, but blanks and brackets do. <Message> and
    // <SMTP Message> are different entries, because the whole name is compared and not a part of
    // it.
    b.AddPlaceholders({
        "<username>",
        "<computername>",
        "<datetime>",
        "<filename>",
        "<tablename>",
        "<value>",
        "<Package Name>",
        "<Current Package Action Name>",
        "<Actual Execution Status>",
        "<Execution Status>",
        "<Main Package Log Name>",
        "<Package Item Log Name>",
        "<Rejected Records File Name>",
        "<LAST EMAIL>",
        "<SMTP Log File>",
        "<SMTP Email>",
        "<SMTP Subject>",
        "<SMTP Message>",
        "<Check Sql>",
        "<Check Sql Value>",
        "<Source File>",
        "<Source Directory>",
        "<Source Database>",
        "<Source Server>",
        "<Source UserName>",
        "<Source Password>",
        "<Transformation Processed>",
        "<Transformation Errors>",
        "<Transformation Rejected>",
        "<Transformation Records/Sec>",
        "<Transformation Log>",
        "<Sql Script>",
        "<Sql Log>",
        "<Application File Name>",
        "<Application Execution Result>",
        "<Check File Name>",
        "<File To Compare 1>",
        "<File To Compare 2>",
        "<Zip File>",
        "<File To Zip>",
        "<Directory To Un Zip>",
        "<File Operation Source File>",
        "<File Operation Target Dir>",
        "<File Operation Directory To Create>",
        "<File Operation File To Delete>",
        "<File Operation Target File>",
        "<File Operation File To Change>",
        "<Ftp Remote Dir>",
        "<Ftp Files>",
        "<Ftp File 1>",
        "<Ftp File 2>",
        "<Ftp Target Dir>",
        "<Ftp Local Dir>",
        "<Ftp Log>",
        "<POP3 Email>",
        "<POP3 Subject>",
        "<POP3 Message>",
        "<POP3 Directory>",
        "<POP3 Log>",
        "<Report Export File>",
        "<Backup File Name>",
        "<Export File>",
        "<Disk Space>",
        "<Question>",
        "<Message>",
        "<HTTP Download Url>",
        "<HTTP Download File>",
        "<Script>",
    });
}

// Eleven entries at positions 299 to 309. The name is a title such as "For loop", not a word of
// the script language, and the example holds the code.
void AddTemplates(Builder& b) {
    b.AddTemplate("Using Variables", {"begin", "  Result :=GetVariable('Variable Name')", "end;"},
                  "Simple example using variables");
    b.AddTemplate("Default Template", {"begin", " Result:=12", "end;"}, "Basic template");
    b.AddTemplate("Variable declaration", {"var", "MyVariable : integer;"},
                  "Variable declaration example");
    b.AddTemplate("Constant declaration", {"const", "version='1.23';"},
                  "Constant declaration example");
    b.AddTemplate("If statement", {"if A < B then", "Result := A", "else", "Result := B"},
                  "The If statement is useful when you have a simple two way decision.");
    // A single line, so the code contains no line break at all.
    b.AddTemplate("For loop", {"For i:=0 to 10 do"},
                  "This is the most common loop type. For loops are executed a fixed number of "
                  "times, determined by a count");
    b.AddTemplate("While loop", {"while a>b do"},
                  "While loops are very similar to Repeat loops except that they have the exit "
                  "condition at the start.");
    b.AddTemplate("Repeat loop", {"repeat until a>b"},
                  "The Repeat loop type is used for loops where we do not know in advance how many "
                  "times we will execute.");
    // Seven lines joined by six breaks. The blanks in front of each line are kept, so the code
    // arrives indented as written here.
    b.AddTemplate("Case statement",
                  {"case A of ", "    1:", "       Result := 1;", "    2:", "      Result := 3;",
                   "    else", "      Result := 5;", "  end;"},
                  "Case statements are used when you have a set of 3 or more alternatives.");
    b.AddTemplate("Try finally", {"try ", "finally", "end;"},
                  "Instead of being called when an exception occurs, the finally clause is always "
                  "called after part or all of the try clause is executed.");
    b.AddTemplate("Try except", {"try ", "except", "end;"},
                  "We literally try to execute some code, which will run except when an error "
                  "(exception) occurs. Then the except code will take over.");
}

// The last eight entries, at positions 310 to 317. New entries appended after these leave the
// existing positions as they are.
void AddProcedures(Builder& b) {
    b.AddProcedure("Break", "Leaves the innermost loop");
    b.AddProcedure("Continue", "Goes on with the next pass of the innermost loop");
    b.AddProcedure("Exit", "Leaves the script at once");
    b.AddProcedure("Abort", "Stops the script with a silent exception");
    b.AddProcedure("Beep", "Sounds the bell");
    // Null, True and False are values rather than statements, yet they share the category
    // zuftProcedures and get an example in the same form, "Null;".
    b.AddProcedure("Null", "The null value: no value at all");
    b.AddProcedure("True", "The Boolean value true");
    b.AddProcedure("False", "The Boolean value false");
}

// Makes the whole list in one pass. It returns a new vector on each call; ZubFunctions is the one
// caller and keeps the result.
std::vector<TZubFunction> Build() {
    std::vector<TZubFunction> entries;
    // The calls below add exactly 318 entries, so the vector is allocated once and does not move
    // its strings while growing. This is no limit: with more entries the list is still right and
    // costs just another allocation.
    entries.reserve(318);
    // Declared after the vector it refers to, and destroyed before it.
    Builder b(entries);
    // The order of these calls fixes the positions that GetFunctionIndex returns and the order of
    // the names in a listing. Swapping two calls changes both for the entries concerned, though no
    // entry is lost.
    AddStrings(b);
    AddConversions(b);
    AddFileSystem(b);
    AddNumbers(b);
    AddDates(b);
    AddMisc(b);
    AddMath(b);
    AddVariables(b);
    // From here categories already used above come back, so entries of one category are not
    // contiguous and GetFunctionNames has to look at the full list.
    AddMoreStrings(b);
    AddMoreNumbers(b);
    AddMoreDates(b);
    AddMoreConversions(b);
    AddMoreMisc(b);
    AddTemplates(b);
    AddProcedures(b);
    return entries;
}

}  // namespace

// The returned reference stays valid until the program's statics are destroyed, and the list is
// const, so positions and entries do not change while the program runs.
const std::vector<TZubFunction>& ZubFunctions() {
    // C++ initialises a local static once, even when several threads make the first call together.
    // Later calls do no more than return it.
    static const std::vector<TZubFunction> entries = Build();
    return entries;
}

// Returns the position of the first entry with this name, or -1. The search is linear over 318
// entries, so a caller that needs many lookups does better to keep the result. "md5" gives 28, the
// position of MD5.
int GetFunctionIndex(const QString& name) {
    const std::vector<TZubFunction>& entries = ZubFunctions();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Case is ignored, but the whole name must match: "Trim " with a trailing blank or "Trim("
        // is not found. No entry has an empty name, so an empty string gives -1 as well.
        if (entries[i].Name.compare(name, Qt::CaseInsensitive) == 0) {
            return static_cast<int>(i);
        }
    }
    // Position 0 is a real entry, LowerCase, so a caller must test for a negative result and not
    // for zero.
    return -1;
}

// Fills the list with the names of one category in catalogue order, or with all 318 for zuftAll. A
// position in the result equals the one from GetFunctionIndex only for zuftAll and a name that is
// not repeated; in the zuftNumber list Abs is at 0, while its index is 108.
void GetFunctionNames(TZubFunctionType kind, QStringList& list) {
    // The caller's old content is dropped first, so the list is replaced and not extended. A
    // category without entries leaves it empty.
    list.clear();
    for (const TZubFunction& entry : ZubFunctions()) {
        // zuftAll is a wish of the caller and not the category of an entry: no block above is
        // added under it, so it needs its own test.
        if (kind == zuftAll || entry.FunctionType == kind) {
            list << entry.Name;
        }
    }
}

}  // namespace kestrava
