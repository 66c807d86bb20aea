// The demo's command line split in two: the demo's own options (with their
// values) for its parser, and the command line that the application and
// the control see. The control closes its wizard after a successful run
// whenever the host has a first argument, so that argument is "--execute"
// or there is none; Qt's own options stay for the application.
//
// Threading: a plain value.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <vector>

namespace kestrava::demohost {

// "--help", "-h", "-?" or "--help-all".
bool IsHelpArgument(const char* arg);

class TAppArguments {
  public:
    // `argv` as main gets it.
    TAppArguments(int argc, char** argv);

    // The application's command line; both stay valid as long as this.
    int& Argc() { return argc_; }
    char** Argv() { return pointers_.data(); }
    bool Executing() const { return executing_; }
    // The demo's own options with their values, in their order.
    const QStringList& Own() const { return own_; }
    // The command line for the demo's parser: `appArguments` (what the
    // application left of its command line) without the "--execute" put
    // first, followed by the demo's own options.
    QStringList ForParser(QStringList appArguments) const;

  private:
    std::vector<QByteArray> storage_;
    std::vector<char*> pointers_;
    int argc_ = 0;
    bool executing_ = false;
    QStringList own_;
};

}  // namespace kestrava::demohost
