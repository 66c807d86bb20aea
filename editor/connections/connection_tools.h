// The lists and tools the source and the target connection dialogs share:
// the connection page's tool bar, the connection-string builders, the
// BDE parameter grid, the XML tag names, the list-box
// helpers and the browser sign-ins of "Authorize".
//
// Every metadata call goes through the caller's own TimpDM on the source
// connection it hands in; an error is shown in an error box (the lists keep
// their entries) unless a function says it raises.
//
// Threading: main thread only.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/reader_connection.h"

class QAction;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTableWidget;
class QToolBar;
class QWidget;

namespace kestrava {
class TimpDM;
}

namespace kestrava::editor {

// The connection page's tool bar: "Build Connection String", "ODBC Data
// Source Administrator", "Update Tables/Tags/Sheets List", "Browse Data" and
// "BDE Administrator", in this order. The caller connects the actions.
struct TConnectionTools {
    QAction* BuildConnectionString = nullptr;
    QAction* ODBCAdministrator = nullptr;
    QAction* UpdateList = nullptr;
    QAction* BrowseData = nullptr;
    QAction* BDEAdministrator = nullptr;
};
QToolBar* NewConnectionToolBar(TConnectionTools& tools);

// "Build Connection String" for ODBC: the builder on the server box's text;
// the built string replaces it, the user name and password it took out go
// into their boxes.
void BuildODBCConnectionStringIn(QComboBox* server, QLineEdit* userName, QLineEdit* password);
// "Build Connection String" for OLE DB: the key and value editor on the
// memo's text, which takes the edited string on OK.
void EditOleDbConnectionStringIn(QPlainTextEdit* memo);
// "BDE Administrator": starts it where a BDE is registered, else says that
// it is not available.
void RunBDEAdministratorOrSay();

// The BDE parameter grid: a name and a value column; values of password
// keys show as dots.
QTableWidget* NewBDEParameterGrid();
// The grid's rows from the comma-delimited "name=value" text.
void SetBDEParameterRows(QTableWidget* grid, const QString& parameters);
// The rows with a name, as comma-delimited "name=value" text.
QString BDEParameterText(const QTableWidget* grid);
// Refills the grid with the parameters of `source.BDEDriver`; empties it
// for no driver.
void FillBDEParameters(TimpDM& dm, const TReaderConnection& source, QTableWidget* grid);

// The element names of an XML document, visited depth first with children
// in order, each name once. A document that does not parse gives the names
// before the fault.
QStringList XmlElementNames(const QByteArray& document);

// A box's new list; its text (the stored choice) stays.
void SetComboItems(QComboBox* combo, const QStringList& items);
QStringList ListItems(const QListWidget* list);
void SetListItems(QListWidget* list, const QStringList& items);

// "Authorize": runs `signIn` off the main thread while the wait window
// offers Cancel; its token goes into `tokenBox`. A finished sign-in without
// a token shows an error box; Cancel changes nothing.
using TSignIn = std::function<QString(const std::function<bool()>& cancelled)>;
void AuthorizeInto(QWidget* parent, QLineEdit* tokenBox, const TSignIn& signIn);
// Slemma's sign-in with the application's id and secret; the permanent
// token goes into `tokenBox`.
void AuthorizeSlemma(QWidget* parent, const QString& appId, const QString& clientSecret,
                     QLineEdit* tokenBox);

}  // namespace kestrava::editor
