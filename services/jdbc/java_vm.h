// The process's Java virtual machine, as the JDBC bridge reaches it over JNI.
//
// libjvm.so is opened at run time (JAVA_HOME/lib/server, else the system's
// default-java), so nothing links against Java. The machine is started on
// first use with the class path of ClassPath() and the options of
// KESTRAVA_JVM_OPTIONS (blank-separated), and is never destroyed: a JVM
// cannot be started twice in one process. It runs with -Xrs, so the host's
// own SIGINT, SIGTERM and SIGQUIT handling stays its own. A virtual machine
// that something else in the process started is used as it is.
//
// Every thread that calls in is attached on its first call and detached when
// it ends.
//
// Threading: every function is safe from any thread; a JNIEnv belongs to the
// thread it was handed to.
#pragma once

#include <jni.h>

#include <QString>
#include <QStringList>

#include "platform/rtl/exception.h"

namespace kestrava::jdbc {

// A Java exception that reached the bridge, or a virtual machine that could
// not be found or started; the message is the Java exception's message.
class JavaError : public rtl::Exception {
  public:
    using rtl::Exception::Exception;
};

// The class path the virtual machine starts with: the companion jar
// "quarnel_jdbc.jar" (beside the program or library that holds the bridge,
// else where the build put it), then the driver jars of the setting, the
// value "ClassPath" of the local machine's key "SOFTWARE\Varnhold\JDBC",
// which KESTRAVA_JDBC_CLASSPATH overrides. Entries are ":"-separated.
QString ClassPath();

// The calling thread's JNI environment, starting the virtual machine and
// attaching the thread as needed. Throws JavaError with
// messages::kJvmNotFound or kJvmNotStarted.
JNIEnv* Env();

// Throws JavaError with the message of the pending Java exception, if one is
// pending, and clears it.
void ThrowPending(JNIEnv* env);

// A JNI local frame for the scope: the local references made inside it are
// freed when it ends.
class LocalFrame {
  public:
    LocalFrame(JNIEnv* env, jint capacity);
    ~LocalFrame();
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;

  private:
    JNIEnv* env_;
};

// Texts cross as UTF-16, so characters outside the Basic Multilingual Plane
// and NUL arrive unchanged. A null QString becomes a Java null.
jstring ToJava(JNIEnv* env, const QString& text);
// A Java null becomes a null QString, an empty string an empty, non-null one.
QString FromJava(JNIEnv* env, jstring text);
// The elements of a String[] (null: an empty list), nulls kept as null
// QStrings. Uses one local reference at a time.
QStringList FromJava(JNIEnv* env, jobjectArray texts);

}  // namespace kestrava::jdbc
