// TfmAQBuilder: the query builder window ("SQL Query Builder"). The Query
// page holds the syntax-provider box with the server-version panel, the
// buttons, the metadata tree, the diagram of the active union part, the
// query tree and the SQL editor below a splitter. Text and diagram stay in
// step: every diagram edit writes the text anew through the generator, and
// leaving the editor after a change parses the text into the diagram. A
// text that is not a SELECT puts the builder into sleep mode (the text
// stays as it is; the next diagram edit asks whether to replace it).
//
// The window owns its metadata provider and frees it with itself; without a
// provider, or with one that did not connect, it works offline on what the
// metadata container holds. The Data page runs the query on a data access
// of its own while the builder is online.
//
// The stored options ("options.ini") are applied when the window is made;
// "Properties" changes them for this window.
//
// Threading: main thread only. Provider calls block while the server answers.
#pragma once

#include <QHash>
#include <functional>
#include <memory>
#include <vector>

#include "widgets/dialogs/dlg_frm.h"
#include "widgets/querybuilder/options/query_builder_options.h"
#include "widgets/querybuilder/query_generator.h"
#include "widgets/querybuilder/query_model.h"
#include "widgets/querybuilder/syntax_providers.h"
#include "widgets/querybuilder/window/columns_pane.h"
#include "widgets/querybuilder/window/diagram_view.h"
#include "widgets/querybuilder/window/query_metadata.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTabBar;
class QTabWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace kestrava::shell {

class TQueryDataPage;
class TSqlAccess;
class TSqlEditorFrm;

class TfmAQBuilder : public TDlgFrm {
    Q_OBJECT
  public:
    // `AConnection` may be null or not connected (offline work). The XML
    // file name of saved metadata is not used: metadata comes from the
    // connection only.
    TfmAQBuilder(QWidget* AOwner, int ADialect, std::unique_ptr<TQueryMetadataProvider> AConnection,
                 const QString& AXMLFileName = QString());
    ~TfmAQBuilder() override;

    TQueryMetadataProvider* MetadataProvider() const { return fMetadataProvider.get(); }
    // The access the Data page runs the query on; nullptr: none.
    void SetDataAccess(std::unique_ptr<TSqlAccess> access);
    // Running the query on the Data page (true), or dropping its result.
    bool IsRun() const { return fRun; }
    void SetIsRun(bool value);
    TMetadataContainer& Metadata() { return fMetadata; }
    bool EditorChanged() const { return fEditorChanged; }
    void SetEditorChanged(bool value);

    // The builder's SQL: setting it parses the text into the diagram (or
    // sleep mode); reading it gives the generated text, or the loaded text
    // in sleep mode.
    void SetSQL(const QString& sql);
    QString SQL() const;
    QString EditorText() const;
    void SetEditorText(const QString& text);

    const TQuery& Query() const { return fQuery; }
    bool SleepMode() const { return fSleepMode; }
    int ActiveUnionPart() const { return fActivePart; }
    void SetActiveUnionPart(int index);

    const TSyntaxProvider& SyntaxProvider() const { return fProvider; }
    void SetDialect(int ADialect);
    void ApplySyntaxProvider();
    void ShowSyntaxProvider();
    // Excel connections quote every identifier.
    void SetQuoteAllIdentifiers(bool quoteAll);
    bool QuoteAllIdentifiers() const { return fOptions.QuoteAllIdentifiers; }
    const TSQLGeneratorOptions& GeneratorOptions() const { return fOptions; }
    void SetGeneratorOptions(const TSQLGeneratorOptions& options);
    void SetLinkPainter(TLinkPainter painter);
    TLinkPainter LinkPainter() const { return fScene->LinkPainter(); }
    const TQueryBuilderOptions& BuilderOptions() const { return fBuilderOptions; }
    // Shows the panes, splitter positions, box borders, background, tab and
    // "Add Object" styles, link style, tree captions and object kinds the
    // options ask for. The splitter positions (tenths of the width for the
    // metadata tree, of the height for the diagram over the columns pane)
    // are applied when they change, so a dragged splitter stays otherwise.
    void SetBuilderOptions(const TQueryBuilderOptions& options);

    bool Online() const;
    void WorkOnline();
    void WorkOffline();
    // Reads the object list anew while online and refills the metadata tree.
    void RefreshMetadata();

    // Diagram edits (also reached through the buttons, the trees and the
    // diagram itself); each writes the text anew.
    void AddObject(const TMetadataObject& object);
    void AddObjectByName(const QString& name);
    void AddDerivedTable();
    void AddUnionSubquery();
    void CopyUnionSubquery();
    void RemoveObject(const QString& reference);
    void ToggleColumn(const QString& reference, const QString& field, bool checked);
    void Link(const QString& leftReference, const QString& leftField, const QString& rightReference,
              const QString& rightField);
    void RemoveLink(const TDiagramLink& link);
    void SetLinkType(const TDiagramLink& link, TJoinType type);
    // The columns pane's rows written into the active part.
    void EditColumns(const std::vector<TColumnRow>& rows);

    // Page "Query".
    QTabWidget* pcMain;
    QWidget* tsQuery;
    QComboBox* cbSyntaxProvider;
    QWidget* pnlVersion;
    QLineEdit* edMyVersion;
    QComboBox* cbMSVersion;
    QComboBox* cbOracleVersion;
    QComboBox* cbFirebirdVersion;
    QComboBox* cbInformixVersion;
    QComboBox* cbAccessVersion;
    QComboBox* cbSybaseVersion;
    QPushButton* btnShowTreePane;
    QPushButton* btnProperties;
    QPushButton* btnQueryProperties;
    QPushButton* btnAddObject;
    QPushButton* btnAddDerivedTable;
    QPushButton* btnAddUnionSubquery;
    QPushButton* btnCopyUnionSubquery;
    QPushButton* btnConnect;
    QPushButton* btnMetadata;  // the metadata container's editor
    QTreeWidget* tvMetadata;
    QTabBar* tbUnions;
    QLabel* lbSleepMode;
    TDiagramScene* fScene;
    TDiagramView* gvDiagram;
    QSplitter* splDiagram;  // gvDiagram over tvColumns
    QTableView* tvColumns;
    TColumnsModel* fColumns;
    QTreeWidget* tvQuery;
    QSplitter* splPanes;
    QSplitter* splQuery;
    TSqlEditorFrm* editSQL;
    // Page "Data".
    TQueryDataPage* tsData;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    // Page "Query": the syntax provider row, the command buttons, and the
    // panes (metadata tree, diagram with its columns grid, query tree) above
    // the SQL editor; then page "Data", the tab order and the wiring.
    void BuildQueryPage();
    QHBoxLayout* BuildProviderRow();
    QHBoxLayout* BuildCommandButtons();
    QSplitter* BuildPanes();
    void BuildDataPage();
    void SetQueryPageTabOrder();
    void ConnectProviderRow();
    void ConnectCommands();
    void ConnectPanes();
    void EditorTextChanged();
    void EditorExit();
    // Parses the editor text into the builder (diagram, or sleep mode, or
    // the parser's error with the caret at it).
    // False after a parse error.
    bool ParseEditor();
    // The first data source the metadata does not know, when the options
    // make that a parse error; else empty.
    QString UnknownObject(const TQuery& query) const;
    // Makes `index` the active part, keeping each part's box places.
    void SwitchPart(int index);
    // Runs a diagram edit of the active part; in sleep mode asks first.
    bool Edit(const std::function<void(TUnionPart&)>& edit);
    // The same with the whole query and the active part's index.
    bool EditQuery(const std::function<void(TQuery&, int)>& edit);
    void ApplySplitPositions();
    void QueryChanged();
    void ShowDiagram();
    void ShowQueryTree();
    void FillMetadataTree();
    void ShowUnionTabs();
    QString QuotedObjectName(const TMetadataObject& object) const;
    QStringList FieldsOf(const TDiagramSource& source);
    void OpenAddObject();
    void OpenQueryProperties();
    void OpenProperties();
    void OpenMetadataEditor();
    void ChooseLinkType(const TDiagramLink& link);
    void RestoreSplitters();
    void SaveSplitters();

    std::unique_ptr<TQueryMetadataProvider> fMetadataProvider;
    TMetadataContainer fMetadata;
    TSyntaxProvider fProvider;
    TSQLGeneratorOptions fOptions;
    TQueryBuilderOptions fBuilderOptions;
    TQuery fQuery;
    // Box places of each union part.
    std::vector<QHash<QString, QPointF>> fPlaces;
    int fActivePart = 0;
    QString fSleepText;
    bool fSleepMode = false;
    bool fSQLChanged = false;
    bool fEditorChanged = false;
    bool fLoadingUI = false;
    bool fOfflineModeReady = false;
    bool fRun = false;
    bool fShownOnce = false;
    bool fOptionsApplied = false;
};

}  // namespace kestrava::shell
