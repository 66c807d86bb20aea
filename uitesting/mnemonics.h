// The accelerators of a window as a user meets them: the letters that Alt
// reaches on the widgets shown, for the checks that each letter reaches one
// widget and that no label shows its "&".
//
// Threading: main thread only.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <map>

class QWidget;

namespace kestrava::testing {

// The letter after a single "&" of each visible, enabled button, label with
// a buddy, group box and tab of `window`, lower-cased, with the texts that
// use it.
std::map<QChar, QStringList> VisibleMnemonics(QWidget* window);

// One line per fault on `window` as it is now: a letter that reaches two
// widgets ("Alt+D on &Delimiter, &Date"), a visible label that shows its
// "&" because it has no buddy, a label whose buddy (or the buddy's focus
// proxy) takes no keyboard focus, so that its letter does nothing.
QStringList MnemonicFaults(QWidget* window);

// MnemonicFaults with every page of every tab widget of `window` whose tabs
// show chosen in turn, the tab widgets on those pages too; each line starts with the tabs
// chosen. The pages shown before are shown again.
QStringList MnemonicFaultsOnEveryTab(QWidget* window);

}  // namespace kestrava::testing
