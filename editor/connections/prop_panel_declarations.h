// What the headers of the source and the target connection panels
// (reader_prop_frm.h, writer_prop_frm.h) both need: the dialog base, the
// tool-bar actions, and the widget and metadata classes their members point
// to, declared only.
#pragma once

#include <QString>
#include <memory>

#include "editor/connections/connection_tools.h"
#include "widgets/dialogs/dlg_frm.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QToolBar;

namespace kestrava {
class TimpDM;
}
namespace kestrava::editor {
class TConnectionList;
}
