/*
 * Calls the static methods of the Java class quarnel_jdbc and turns their results into Qt values.
 * The constructor looks up the class and its method IDs once, and the calls reuse them. Each call
 * fetches the current thread's environment, makes the Java call and runs ThrowPending before it
 * uses the result. Url, userName and Password are read at each call that connects, so a change
 * applies from the next one. Between calls the object remembers in open_ whether a query is open:
 * prepareSql sets it, finishFetch clears it, and the destructor acts on it.
 */
#include "services/jdbc/jdbc_api.h"

#include "services/jdbc/java_vm.h"
#include "services/jdbc/jdbc_messages.h"

namespace kestrava::jdbc {

namespace {

constexpr char kClassName[] = "quarnel_jdbc";
constexpr char kStringSignature[] = "Ljava/lang/String;";
// Local references one call makes at most: its arguments and its result.
constexpr jint kFrameSize = 8;

// The parenthesis is left open on purpose: each binding adds its further parameters, the closing
// one and the result type. For connect, ")I" completes three texts returning an int.
const QByteArray kConnectionArgs =
    QByteArray("(") + kStringSignature + kStringSignature + kStringSignature;

}  // namespace

TJDBCApi::TJDBCApi() {
    JNIEnv* env = Env();
    LocalFrame frame(env, kFrameSize);
    jclass local = env->FindClass(kClassName);
    if (local == nullptr) {
        env->ExceptionClear();
        throw JavaError(messages::kClassNotFound + ClassPath());
    }
    // The id is a reference to the member, so the loop below fills the object's fields directly.
    struct Binding {
        jmethodID& id;
        const char* name;
        QByteArray signature;
    } bindings[] = {
        {connect_, "connect", kConnectionArgs + ")I"},
        {getTables_, "getTables", kConnectionArgs + ")" + kStringSignature},
        {prepareSql_, "prepareSql", kConnectionArgs + kStringSignature + ")I"},
        {fetchData_, "fetchData", "()I"},
        {getData_, "getData", QByteArray("()[") + kStringSignature},
        {getFieldCount_, "getFieldCount", "()I"},
        {getFieldMetaData_, "getFieldMetaData", QByteArray("()[") + kStringSignature},
        {finishFetch_, "finishFetch", "()V"},
        {lastError_, "lastError", QByteArray("()") + kStringSignature},
    };
    for (Binding& b : bindings) {
        b.id = env->GetStaticMethodID(local, b.name, b.signature.constData());
        if (b.id == nullptr) {
            // A class that lacks one of the methods is reported like a missing class, with the
            // class path that was searched.
            env->ExceptionClear();
            throw JavaError(messages::kClassNotFound + ClassPath());
        }
    }
    // The local reference ends with the frame and is valid on this thread alone. The global one
    // serves later calls from other threads and keeps the class loaded, on which the method IDs
    // depend.
    class_ = static_cast<jclass>(env->NewGlobalRef(local));
    ThrowPending(env);
}

TJDBCApi::~TJDBCApi() {
    // An exception leaving a destructor would end the process, so a JavaError stops here.
    try {
        JNIEnv* env = Env();
        if (open_) {
            finishFetch();
        }
        env->DeleteGlobalRef(class_);
    } catch (const JavaError&) {
        // The machine was running when the object was made; a failing close
        // of the query has nowhere to go from a destructor.
    }
}

jstring TJDBCApi::User(JNIEnv* env) const {
    // Trimming serves the blank test only; a name such as " bob " is sent with its blanks.
    return userName.trimmed().isEmpty() ? nullptr : ToJava(env, userName);
}

jstring TJDBCApi::PasswordFor(JNIEnv* env) const {
    // Depends on the user name, not on the password: with a blank name, a password that is set is
    // not sent.
    return userName.trimmed().isEmpty() ? nullptr : ToJava(env, Password);
}

bool TJDBCApi::checkConnection() {
    JNIEnv* env = Env();
    LocalFrame frame(env, kFrameSize);
    const jint rc =
        env->CallStaticIntMethod(class_, connect_, ToJava(env, Url), User(env), PasswordFor(env));
    ThrowPending(env);
    return rc == 1;
}

QString TJDBCApi::GetListOfTables() {
    JNIEnv* env = Env();
    LocalFrame frame(env, kFrameSize);
    auto list = static_cast<jstring>(env->CallStaticObjectMethod(
        class_, getTables_, ToJava(env, Url), User(env), PasswordFor(env)));
    ThrowPending(env);
    QString tables = FromJava(env, list);
    // "A;B;" becomes "A;B", so splitting the list at ";" gives no empty last name.
    if (tables.endsWith(u';')) {
        tables.chop(1);
    }
    return tables;
}

bool TJDBCApi::prepareSql(const QString& SQL) {
    JNIEnv* env = Env();
    LocalFrame frame(env, kFrameSize);
    const jint rc = env->CallStaticIntMethod(class_, prepareSql_, ToJava(env, Url), User(env),
                                             PasswordFor(env), ToJava(env, SQL));
    ThrowPending(env);
    // Any result but 1 counts as not open, and the destructor then has no query to finish.
    open_ = rc == 1;
    return open_;
}

jint TJDBCApi::CallInt(jmethodID method) {
    JNIEnv* env = Env();
    // An int result and no arguments create no local references, so no frame is needed here.
    const jint result = env->CallStaticIntMethod(class_, method);
    ThrowPending(env);
    return result;
}

StringArray TJDBCApi::CallTexts(jmethodID method) {
    JNIEnv* env = Env();
    // A frame per call, so per fetched row: a long read leaves no references
    // behind.
    LocalFrame frame(env, kFrameSize);
    auto texts = static_cast<jobjectArray>(env->CallStaticObjectMethod(class_, method));
    ThrowPending(env);
    return FromJava(env, texts);
}

bool TJDBCApi::fetchData() {
    return CallInt(fetchData_) == 1;
}

StringArray TJDBCApi::getData() {
    return CallTexts(getData_);
}

int TJDBCApi::getFieldCount() {
    return CallInt(getFieldCount_);
}

StringArray TJDBCApi::getFieldMetaData() {
    return CallTexts(getFieldMetaData_);
}

void TJDBCApi::finishFetch() {
    JNIEnv* env = Env();
    // Cleared before the Java call: if closing throws, the destructor does not try to finish the
    // same query again.
    open_ = false;
    env->CallStaticVoidMethod(class_, finishFetch_);
    ThrowPending(env);
}

QString TJDBCApi::LastError() {
    JNIEnv* env = Env();
    LocalFrame frame(env, kFrameSize);
    auto text = static_cast<jstring>(env->CallStaticObjectMethod(class_, lastError_));
    ThrowPending(env);
    // Converted while the frame still holds the Java text. A Java null arrives as a null QString.
    return FromJava(env, text);
}

}  // namespace kestrava::jdbc
