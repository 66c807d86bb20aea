// TJDBCApi: the JDBC bridge. It passes texts to the static methods of the
// Java companion class quarnel_jdbc (services/jdbc/java) in the process's
// Java virtual machine (java_vm.h) and converts their results; it holds no
// database handle itself. The companion class opens a connection for each
// connection test, table list and query, through java.sql.DriverManager.
//
// Url is the JDBC address. A user name that is not blank reaches the driver
// with the password as the connection properties "user" and "password",
// never inside the address; a blank one sends neither.
//
// The entry points of the metadata module are checkConnection (the
// connection test) and GetListOfTables (the table list); the data reader
// reads with prepareSql, getFieldMetaData, getFieldCount, fetchData,
// getData and finishFetch.
//
// Failures: creating a bridge throws JavaError when the virtual machine or
// the companion class cannot be found. checkConnection, GetListOfTables and
// prepareSql report a failed connection or statement by their result, with
// the driver's message in LastError(). A Java exception raised while a query
// is read (a driver failing mid-fetch) throws JavaError with its message.
//
// Threading: an object is used by one thread at a time. The open query
// belongs to the thread that prepared it: prepareSql, the fetch calls and
// finishFetch of one query run on one thread. Bridges on different threads
// are independent.
#pragma once

#include <jni.h>

#include <QString>

#include "core/arrays.h"

namespace kestrava::jdbc {

class TJDBCApi {
  public:
    // Finds the companion class and binds its methods. Throws JavaError
    // (messages::kClassNotFound + the class path when it is missing).
    TJDBCApi();
    // Finishes a query this object left open and frees the class reference.
    ~TJDBCApi();
    TJDBCApi(const TJDBCApi&) = delete;
    TJDBCApi& operator=(const TJDBCApi&) = delete;

    QString Url;
    QString userName;
    QString Password;

    // True when a connection to Url can be opened.
    bool checkConnection();
    // The tables and views of the database, ";"-separated; tables outside
    // the connection's current schema as "schema.table". One trailing ";" is
    // removed. Empty when the connection fails (see LastError).
    QString GetListOfTables();
    // Opens SQL on a new connection; true when its rows can be fetched. A
    // query this thread had open is finished first.
    bool prepareSql(const QString& SQL);
    // True when a next row of the open query is current.
    bool fetchData();
    // The current row: one text per column in column order; SQL NULL is a
    // null QString, an empty text an empty, non-null one. Precondition:
    // fetchData returned true.
    StringArray getData();
    // The number of columns of the open query.
    int getFieldCount();
    // Eight texts per column, in column order: name, type name, length,
    // precision, scale, the Java class name of the values, the nullable flag
    // ("0" not nullable, "1" nullable, "2" unknown) and the java.sql.Types
    // code. Length, precision and scale are whole numbers, "0" when unknown.
    StringArray getFieldMetaData();
    // Closes the open query and its connection; nothing when none is open.
    void finishFetch();

    // The driver's message of the last failed checkConnection,
    // GetListOfTables or prepareSql on this thread.
    QString LastError();

  private:
    // user and password as the companion class takes them: nulls for a
    // blank user name.
    jstring User(JNIEnv* env) const;
    jstring PasswordFor(JNIEnv* env) const;
    // A companion method without parameters.
    jint CallInt(jmethodID method);
    StringArray CallTexts(jmethodID method);

    jclass class_ = nullptr;  // global reference
    jmethodID connect_ = nullptr;
    jmethodID getTables_ = nullptr;
    jmethodID prepareSql_ = nullptr;
    jmethodID fetchData_ = nullptr;
    jmethodID getData_ = nullptr;
    jmethodID getFieldCount_ = nullptr;
    jmethodID getFieldMetaData_ = nullptr;
    jmethodID finishFetch_ = nullptr;
    jmethodID lastError_ = nullptr;
    bool open_ = false;
};

}  // namespace kestrava::jdbc
