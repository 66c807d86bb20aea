/*
 * Opens libjvm at run time, starts or adopts the one Java virtual machine of the process and hands
 * each thread its JNI environment. Env() is the way in: a thread's first call gets the machine
 * from Vm(), which starts it under a mutex, and keeps the environment in a thread_local that
 * detaches the thread at its end. The remaining functions work on that environment, converting
 * texts and turning a pending Java exception into a JavaError. Code that makes a JNI call which
 * can throw has to run ThrowPending before it goes on, because most JNI functions must not be
 * called while an exception is pending.
 */
#include "services/jdbc/java_vm.h"

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>
#include <vector>

#include "platform/registry/registry.h"
#include "services/jdbc/jdbc_messages.h"

namespace kestrava::jdbc {

namespace {

const QString kJarName = QStringLiteral("quarnel_jdbc.jar");

using CreateJavaVM = jint (*)(JavaVM**, void**, void*);
using GetCreatedJavaVMs = jint (*)(JavaVM**, jsize, jsize*);

std::mutex vmMutex;
// Set once under vmMutex and not changed afterwards, so a thread that has already been through
// Vm() can read it without the lock when it detaches.
JavaVM* vm = nullptr;

QString LibjvmPath() {
    QString home = qEnvironmentVariable("JAVA_HOME");
    // An unset and an empty JAVA_HOME are treated alike. With /opt/jdk the path becomes
    // /opt/jdk/lib/server/libjvm.so.
    if (home.isEmpty()) {
        home = QStringLiteral("/usr/lib/jvm/default-java");
    }
    return home + QStringLiteral("/lib/server/libjvm.so");
}

QString CompanionJar() {
    Dl_info info{};
    // Asks the loader which file contains this very function. That finds the jar beside a shared
    // library even when the host program lies in another directory.
    if (dladdr(reinterpret_cast<void*>(&CompanionJar), &info) != 0 && info.dli_fname != nullptr) {
        const QString beside =
            QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath(kJarName);
        if (QFileInfo::exists(beside)) {
            return beside;
        }
    }
    return QStringLiteral(KESTRAVA_JDBC_BUILD_JAR);
}

QString DriverClassPath() {
    // The test is for being set, not for being non-empty: an empty variable means no driver jars
    // and keeps the registry value from being read.
    if (qEnvironmentVariableIsSet("KESTRAVA_JDBC_CLASSPATH")) {
        return qEnvironmentVariable("KESTRAVA_JDBC_CLASSPATH");
    }
    return registry::ReadRegistryString(registry::RootKey::LocalMachine,
                                        QStringLiteral("SOFTWARE\\Varnhold\\JDBC"),
                                        QStringLiteral("ClassPath"));
}

JavaVM* StartVm() {
    const QString path = LibjvmPath();
    // Never closed: the virtual machine lives as long as the process.
    void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) {
        throw JavaError(messages::kJvmNotFound + path);
    }
    auto created = reinterpret_cast<GetCreatedJavaVMs>(dlsym(library, "JNI_GetCreatedJavaVMs"));
    auto create = reinterpret_cast<CreateJavaVM>(dlsym(library, "JNI_CreateJavaVM"));
    if (created == nullptr || create == nullptr) {
        throw JavaError(messages::kJvmNotFound + path);
    }
    JavaVM* existing = nullptr;
    jsize count = 0;
    // A process can hold just one virtual machine, so creating a second would fail. An adopted
    // machine keeps the class path and options it was started with; those built below do not reach
    // it.
    if (created(&existing, 1, &count) == JNI_OK && count > 0) {
        return existing;
    }

    std::vector<QByteArray> texts{"-Djava.class.path=" + QFile::encodeName(ClassPath()), "-Xrs"};
    const QString extra = qEnvironmentVariable("KESTRAVA_JVM_OPTIONS");
    // "-Xmx512m -Dk=v" adds two options. There is no quoting, so an option cannot contain a blank.
    for (const QString& option : extra.split(u' ', Qt::SkipEmptyParts)) {
        texts.push_back(option.toLocal8Bit());
    }
    // The options hold bare pointers into texts, so texts must be complete before this point and
    // stay alive until create() has returned.
    std::vector<JavaVMOption> options(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        options[i].optionString = texts[i].data();
        options[i].extraInfo = nullptr;
    }
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_10;
    args.nOptions = jint(options.size());
    args.options = options.data();
    // An option the machine does not know makes the start fail with a result code instead of being
    // dropped silently.
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* started = nullptr;
    JNIEnv* env = nullptr;
    // Creating the machine also attaches the calling thread. The environment returned here is not
    // kept, as Env() gets it again through GetEnv.
    const jint rc = create(&started, reinterpret_cast<void**>(&env), &args);
    if (rc != JNI_OK) {
        throw JavaError(messages::kJvmNotStarted + QString::number(rc));
    }
    return started;
}

JavaVM* Vm() {
    std::lock_guard lock(vmMutex);
    if (vm == nullptr) {
        // If StartVm throws, vm stays null and the next call tries again. The lock keeps two first
        // callers from both starting a machine.
        vm = StartVm();
    }
    return vm;
}

// Detaches the thread from the virtual machine when the thread ends; a
// thread that ends attached leaves its Java thread behind.
struct Attachment {
    JNIEnv* env = nullptr;
    ~Attachment() {
        if (env != nullptr) {
            vm->DetachCurrentThread();
        }
    }
};

thread_local Attachment attachment;

// Throwable.getMessage(), else toString(); null when neither can be read.
jstring ThrowableText(JNIEnv* env, jthrowable thrown) {
    jclass throwable = env->FindClass("java/lang/Throwable");
    if (throwable == nullptr) {
        // The caller is already reporting an exception. Failures met while reading its text are
        // cleared, so they neither replace it nor stay pending.
        env->ExceptionClear();
        return nullptr;
    }
    jstring found = nullptr;
    // An exception made without a message returns null from getMessage; toString then still gives
    // at least its class name.
    for (const char* name : {"getMessage", "toString"}) {
        jmethodID method = env->GetMethodID(throwable, name, "()Ljava/lang/String;");
        if (method == nullptr) {
            env->ExceptionClear();
            continue;
        }
        auto text = static_cast<jstring>(env->CallObjectMethod(thrown, method));
        if (env->ExceptionCheck()) {
            env->ExceptionClear();
            continue;
        }
        if (text != nullptr) {
            found = text;
            break;
        }
    }
    env->DeleteLocalRef(throwable);
    return found;
}

}  // namespace

QString ClassPath() {
    const QString drivers = DriverClassPath();
    // The separator is added only when drivers follow: "a.jar" alone, or "a.jar:b.jar". A trailing
    // ":" would be an empty entry, which Java reads as the current directory.
    return drivers.isEmpty() ? CompanionJar() : CompanionJar() + u':' + drivers;
}

JNIEnv* Env() {
    if (attachment.env != nullptr) {
        return attachment.env;
    }
    JavaVM* machine = Vm();
    JNIEnv* env = nullptr;
    if (machine->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_10) == JNI_OK) {
        // Attached by whoever started the machine on this thread.
        attachment.env = env;
        return env;
    }
    // As a daemon: an attached host thread never keeps the process alive.
    const jint rc = machine->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), nullptr);
    if (rc != JNI_OK) {
        throw JavaError(messages::kJvmNotStarted + QString::number(rc));
    }
    attachment.env = env;
    return env;
}

void ThrowPending(JNIEnv* env) {
    if (!env->ExceptionCheck()) {
        return;
    }
    jthrowable thrown = env->ExceptionOccurred();
    // Has to come before ThrowableText, whose class lookup and method calls are not allowed while
    // the exception is pending. The reference taken above keeps the exception object reachable.
    env->ExceptionClear();
    jstring text = ThrowableText(env, thrown);
    const QString message = FromJava(env, text);
    if (text != nullptr) {
        env->DeleteLocalRef(text);
    }
    env->DeleteLocalRef(thrown);
    throw JavaError(message.isEmpty() ? QString::fromLatin1(messages::kJavaException) : message);
}

LocalFrame::LocalFrame(JNIEnv* env, jint capacity) : env_(env) {
    if (env_->PushLocalFrame(capacity) != 0) {
        // Without a pushed frame there is nothing to pop; the null tells the destructor so if no
        // exception is pending and the constructor returns normally.
        env_ = nullptr;
        ThrowPending(env);
    }
}

LocalFrame::~LocalFrame() {
    if (env_ != nullptr) {
        // The null argument carries no reference out of the frame, so a Java result must be
        // converted to a Qt value before the scope ends.
        env_->PopLocalFrame(nullptr);
    }
}

jstring ToJava(JNIEnv* env, const QString& text) {
    if (text.isNull()) {
        return nullptr;
    }
    // Both sides count UTF-16 units, so a character outside the Basic Multilingual Plane counts as
    // two in the length.
    jstring s = env->NewString(reinterpret_cast<const jchar*>(text.utf16()), jsize(text.size()));
    ThrowPending(env);
    return s;
}

QString FromJava(JNIEnv* env, jstring text) {
    if (text == nullptr) {
        return {};
    }
    const jsize length = env->GetStringLength(text);
    const jchar* chars = env->GetStringChars(text, nullptr);
    if (chars == nullptr) {
        ThrowPending(env);
        return {};
    }
    // A non-null pointer with length 0 makes an empty, non-null QString.
    QString result(reinterpret_cast<const QChar*>(chars), length);
    // The QString has copied the characters by now, so they can be released.
    env->ReleaseStringChars(text, chars);
    return result;
}

QStringList FromJava(JNIEnv* env, jobjectArray texts) {
    QStringList result;
    if (texts == nullptr) {
        return result;
    }
    const jsize n = env->GetArrayLength(texts);
    result.reserve(n);
    for (jsize i = 0; i < n; ++i) {
        auto element = static_cast<jstring>(env->GetObjectArrayElement(texts, i));
        ThrowPending(env);
        result << FromJava(env, element);
        // Released inside the loop, so a long array does not pile up local references. A null
        // element has already been added as a null QString.
        if (element != nullptr) {
            env->DeleteLocalRef(element);
        }
    }
    return result;
}

}  // namespace kestrava::jdbc
