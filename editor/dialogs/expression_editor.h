// TExpressionFrm: the modal "Expression Editor" in which a user writes an
// expression of the script language (a target field's calculation or a
// job's filter). It lists the expression-function catalogue by category with
// each function's description and example, the caller's fields and the
// operators, and inserts the chosen item at the editor's cursor.
//
// Use: write FunctionTypes, fill lbVariables, set ExEdt's lexer and text,
// exec(); on OK read ExEdt's text. Placement and size are kept under "ee\".
//
// Keys: the search box filters as it is typed; Up and Down there move in the
// function list; Enter in the search box or a list inserts the current item
// as a double click does; Ctrl+Space in the editor opens the completion of
// the script language's words and functions, as does a typed full stop.
//
// Precondition: dmTools exists for the dialog's lifetime (editor, completion
// words). Threading: main thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "core/kinds.h"
#include "widgets/dialogs/dlg_frm.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QsciScintilla;

namespace kestrava::shell {
class TTextEditorFrame;
}

namespace kestrava::editor {

// A category the editor can offer and its caption.
struct TFunctionCategory {
    TZubFunctionType type;
    const char* caption;
};
// Every category in the order the list shows them.
const std::array<TFunctionCategory, 11>& FunctionCategories();

// The names of `names`, in order, whose upper-cased text matches the
// wildcard pattern "*" + `search` + "*" upper-cased ("*" any run of
// characters, "?" any one character).
QStringList FilterFunctionNames(const QStringList& names, const QString& search);

class TExpressionFrm : public shell::TDlgFrm {
    Q_OBJECT
  public:
    explicit TExpressionFrm(QWidget* parent = nullptr);

    TZubFunctionTypes FunctionTypes() const { return FFunctionTypes; }
    // Stores the set and lists one category per member, in list order.
    void SetFunctionTypes(TZubFunctionTypes types);

    QListWidget* lbTypes;
    QLabel* lbl;  // caption of the chosen category
    QLineEdit* JvIncSearch;
    QListWidget* lbFormulas;
    QStringList lb;  // every function name of the chosen category
    QListWidget* lbVariables;
    QPlainTextEdit* MDescr;
    QPlainTextEdit* Label2;  // the chosen function's example
    shell::TTextEditorFrame* ExEdtFrame;
    QsciScintilla* ExEdt;
    std::vector<QPushButton*> OperatorButtons;

    // The handlers of the lists, the search box and the buttons.
    void lbTypesClick();
    void JvIncSearchChange();
    void lbFormulasClick();
    void lbFormulasDblClick();
    void lbVariablesDblClick();

    QSize sizeHint() const override;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The caption of the chosen category; empty when none is chosen.
    QString CurrentCategory() const;
    void InsertText(const QString& text);

    TZubFunctionTypes FFunctionTypes;
};

}  // namespace kestrava::editor
