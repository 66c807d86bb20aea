// TSqlEditorFrm: the text editor frame that also runs its text as an SQL
// script against the target `Connection` and logs every statement in its
// log panel (a TSqlLogFrame below a splitter, shown while "Show Log" is
// down).
//
// "Run Script" splits the lines at the connection's SQL_SEPARATOR (a line
// whose upper-cased, trimmed text equals the trimmed separator as stored;
// the line itself is dropped) and runs each statement through the target
// module of the connection's kind: one connection (StartSqlScript) for the
// run, ExecSql per statement, EndSqlScript at the end. Every statement is
// one log row, "OK" with status 0 or the reason with status 2; a failing
// statement, or a connection that cannot be made, never stops the run.
// "<CommonDocumentsDir>" is replaced in every statement.
//
// Precondition: dmTools exists for the frame's lifetime. Threading: main
// thread only; the run handles waiting events between lines, and a second
// run does not start while one is going.
#pragma once

#include "core/writer_connection.h"
#include "widgets/editors/text_editor_frame.h"

class QSplitter;

namespace kestrava::shell {

class TSqlLogFrame;

class TSqlEditorFrm : public TTextEditorFrame {
    Q_OBJECT
  public:
    explicit TSqlEditorFrm(QWidget* parent = nullptr);

    TWriterConnection Connection;
    TSqlLogFrame* LogPanel;
    QSplitter* Splitter;

    // Shows the log panel while "Show Log" is down, hides it otherwise.
    void ShowLog();
    // "Run Script".
    void tbRunClick();

  private:
    bool running_ = false;
};

}  // namespace kestrava::shell
