// The mapping editor's page "Rejected Records": the rejected-records file's
// name in the box feRejected and its text in the editor frame seRejected.
// Showing the page loads the file (opened read-only); a missing one leaves
// the editor empty. The frame's "Clear" also empties the file (only the
// byte-order mark is left).
//
// Threading: main thread only. Precondition: dmTools exists for the page's
// lifetime (the editor frame's highlighter and printing).
#pragma once

#include <QWidget>

class QLineEdit;

namespace kestrava::shell {
class TTextEditorFrame;
}

namespace kestrava::editor {

class TRejectedPage : public QWidget {
    Q_OBJECT
  public:
    explicit TRejectedPage(QWidget* parent = nullptr);

    // An empty box is first filled with the default rejected-records file.
    QString RejectedFile();
    // Shows the name; a showing page loads the new file.
    void SetRejectedFile(const QString& name);

    // Loads the file into the editor; the editor stays empty when the file
    // is missing or cannot be read.
    void LoadRejected();

    QLineEdit* feRejected;
    shell::TTextEditorFrame* seRejected;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void ClearRejected();
    void ChooseRejectedFile();
};

}  // namespace kestrava::editor
