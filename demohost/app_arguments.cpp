/*
 * Sorts the arguments in two passes: the first looks for "--execute", the second sends each
 * argument to storage_ for the application or to own_ for the demo. "--execute" ends up in both,
 * in front in storage_. ForParser later joins what the application left over with own_.
 */
#include "demohost/app_arguments.h"

#include <cstring>

namespace kestrava::demohost {

namespace {

constexpr const char* kValueOptions[] = {"--watchdog", "--log", "--screenshots"};

bool IsValueOption(const char* a) {
    for (const char* name : kValueOptions)
        if (std::strcmp(a, name) == 0)
            return true;
    return false;
}

// "--log=FILE".
bool IsValueOptionWithValue(const char* a) {
    for (const char* name : kValueOptions) {
        const std::size_t n = std::strlen(name);
        // a[n] is read only after n characters matched, so it is at most the terminator.
        // "--logs=x" is refused because a[5] is 's'.
        if (std::strncmp(a, name, n) == 0 && a[n] == '=')
            return true;
    }
    return false;
}

}  // namespace

bool IsHelpArgument(const char* arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 ||
           std::strcmp(arg, "-?") == 0 || std::strcmp(arg, "--help-all") == 0;
}

TAppArguments::TAppArguments(int argc, char** argv) {
    storage_.emplace_back(argv[0]);
    for (int i = 1; i < argc; ++i)
        executing_ = executing_ || std::strcmp(argv[i], "--execute") == 0;
    if (executing_)
        storage_.emplace_back("--execute");
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--execute") == 0 || IsValueOptionWithValue(a)) {
            own_ << QString::fromLocal8Bit(a);
        } else if (IsValueOption(a)) {
            own_ << QString::fromLocal8Bit(a);
            if (i + 1 < argc)
                own_ << QString::fromLocal8Bit(argv[++i]);
        } else {
            storage_.emplace_back(a);
        }
    }
    // Taken once storage_ is complete. The closing null is not counted: "demo --log x" gives an
    // argc_ of 1.
    for (QByteArray& a : storage_)
        pointers_.push_back(a.data());
    pointers_.push_back(nullptr);
    argc_ = static_cast<int>(storage_.size());
}

QStringList TAppArguments::ForParser(QStringList appArguments) const {
    // own_ still holds "--execute", so the parser sees it even though the copy at index 1 goes.
    if (executing_ && appArguments.size() > 1)
        appArguments.removeAt(1);
    appArguments.append(own_);
    return appArguments;
}

}  // namespace kestrava::demohost
