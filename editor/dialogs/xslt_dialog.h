// TXSLTTransDlgFrm: the editor of the XSLT text that transforms an XML
// source before it is read, with the XML to try it on and the result.
//
// Pages of PageControl1 by index: 0 "Properties" and 1 "Parameters" (kept
// for the index and hidden), 2 "XSLT" (se), 3 "XML" (seTestFrm), 4 "Result"
// (seResultFrm). The panel p with "Transform XML" shows while page 2 is
// active. Enter is a line break in the editors.
//
// The transformation runs with libxslt's security preferences (no file
// writes, no folders, no network) and the XML parses without external
// entities or network (reader/sources/xml/xml_transform.h).
//
// Precondition: dmTools exists while the dialog does (editor frames).
// Threading: main thread only.
#pragma once

#include <QString>

#include "widgets/dialogs/dlg_frm.h"

class QLineEdit;
class QTabWidget;

namespace kestrava::shell {
class TTextEditorFrame;
}

namespace kestrava::editor {

class TXSLTTransDlgFrm : public shell::TDlgFrm {
    Q_OBJECT
  public:
    explicit TXSLTTransDlgFrm(QWidget* parent = nullptr);

    QTabWidget* PageControl1;
    QWidget* tsProperties;
    QWidget* tsParameters;
    QWidget* tsXSLT;
    QWidget* tsXML;
    QWidget* tsResult;
    shell::TTextEditorFrame* se;
    shell::TTextEditorFrame* seTestFrm;
    shell::TTextEditorFrame* seResultFrm;
    QWidget* p;
    QPushButton* RunBtn;
    QLineEdit* ResultEdt;

    // "Transform XML": the stylesheet of se applied to the XML of seTestFrm
    // into seResultFrm, then page 4. "No XSLT was provided" or "No XML was
    // provided" when a text is blank; a parse or transformation error is
    // shown with the parser's text, and every text stays as it was.
    void RunBtnClick();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The XML editor of an XML source: the dialog with the caption "Xml Editor",
// page 2 active, `transformation` (trimmed) in se and the file `xmlFile`
// (quotes and "<CommonDocumentsDir>" resolved) in seTestFrm; a file that
// cannot be loaded is reported and the dialog opens all the same. On OK
// `transformation` becomes se's trimmed text and the result is true.
bool EditXMLTransformation(QString& transformation, const QString& xmlFile);

}  // namespace kestrava::editor
