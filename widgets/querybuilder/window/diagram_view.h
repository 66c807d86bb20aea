// The diagram of one union part on a QGraphicsView: one box per data source
// with a check box per column, and a link per join criterion, drawn in one
// of three styles. The scene only shows and reports; the window edits the
// query and draws the scene anew from it (diagram_editing.h).
//
// Mouse: a box moves by its title; a click on a column's check box checks
// or unchecks it; dragging a column onto a column of another box asks for a
// join. Keyboard: Up and Down pick a column of the selected box, Space
// checks it, Delete removes the selected box or link.
//
// Threading: main thread only.
#pragma once

#include <QColor>
#include <QGraphicsObject>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHash>
#include <QStringList>
#include <vector>

#include "widgets/querybuilder/window/diagram_editing.h"

namespace kestrava::shell {

// The LinkPainter values of the options.
enum class TLinkPainter { lpSimple = 0, lpMSAccess = 1, lpEnterpriseManager = 2 };

// How the boxes and the background look; the values index the visual
// options' item lists.
struct TDiagramLook {
    int BorderWidth = 3;  // of a box's frame, in pixels
    enum TBorderStyle { bs3D = 0, bsFlat = 1, bsUltraflat = 2, bsNone = 3 } BorderStyle = bs3D;
    // Box titles on the background: 0 light gray on white, 1 dark gray on
    // light gray, 2 light gray on dark gray.
    int BkDarkness = 0;

    // The frame as drawn: none without a border, one pixel ultraflat.
    int Frame() const;
    QColor Background() const;
    QColor Title() const;
    QColor TitleText() const;
};

class TDiagramScene;

class TDiagramBox : public QGraphicsObject {
    Q_OBJECT
  public:
    TDiagramBox(TDiagramScene* scene, QString reference, QString caption, QStringList fields,
                QList<bool> checked);

    const QString& Reference() const { return fReference; }
    const QStringList& Fields() const { return fFields; }
    bool IsChecked(int row) const { return fChecked.value(row); }
    // The frame's width in pixels as drawn.
    int Frame() const { return fFrame; }
    int CurrentRow() const { return fCurrentRow; }
    // In item coordinates: the rectangle of a column's row and its check box.
    QRectF RowRect(int row) const;
    QRectF CheckRect(int row) const;
    // The row at an item position; -1 for the title or outside.
    int RowAt(const QPointF& pos) const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    TDiagramScene* fScene;
    QString fReference;
    QString fCaption;
    QStringList fFields;
    QList<bool> fChecked;
    int fFrame = 0;
    qreal fWidth = 0;
    int fCurrentRow = -1;
    int fDragRow = -1;
    QGraphicsLineItem* fDragLine = nullptr;
};

class TDiagramLinkItem : public QGraphicsPathItem {
  public:
    TDiagramLinkItem(TDiagramLink link, TDiagramBox* left, TDiagramBox* right);
    const TDiagramLink& Link() const { return fLink; }
    void Layout(TLinkPainter painter);
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    TDiagramLink fLink;
    TDiagramBox* fLeft;
    TDiagramBox* fRight;
    QPolygonF fLeftMark, fRightMark;
};

class TDiagramScene : public QGraphicsScene {
    Q_OBJECT
  public:
    explicit TDiagramScene(QObject* parent = nullptr);

    struct TBoxContent {
        QString Reference;
        QString Caption;
        QStringList Fields;
        QList<bool> Checked;
    };
    // Draws the boxes and links anew; boxes keep the place they had under
    // their reference, new ones go to the right of the others.
    void Show(const std::vector<TBoxContent>& boxes, const std::vector<TDiagramLink>& links);
    void SetLinkPainter(TLinkPainter painter);
    TLinkPainter LinkPainter() const { return fPainter; }
    // Redraws what is shown in the new look.
    void SetLook(const TDiagramLook& look);
    const TDiagramLook& Look() const { return fLook; }

    TDiagramBox* Box(const QString& reference) const;
    const std::vector<TDiagramLinkItem*>& Links() const { return fLinks; }
    // The box places by reference (kept while the window lives).
    QHash<QString, QPointF>& Places() { return fPlaces; }

    // Called by the boxes.
    void BoxMoved(TDiagramBox* box);
    void ColumnClicked(TDiagramBox* box, int row);
    void ColumnDropped(TDiagramBox* from, int row, const QPointF& scenePos);

  Q_SIGNALS:
    void ColumnToggled(const QString& reference, const QString& field, bool checked);
    void LinkRequested(const QString& leftReference, const QString& leftField,
                       const QString& rightReference, const QString& rightField);
    void LinkActivated(const TDiagramLink& link);

  protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

  private:
    std::vector<TDiagramBox*> fBoxes;
    std::vector<TDiagramLinkItem*> fLinks;
    QHash<QString, QPointF> fPlaces;
    TLinkPainter fPainter = TLinkPainter::lpMSAccess;
    TDiagramLook fLook;
    // What Show() drew last, for a change of look.
    std::vector<TBoxContent> fContents;
    std::vector<TDiagramLink> fLinkContents;
};

class TDiagramView : public QGraphicsView {
    Q_OBJECT
  public:
    explicit TDiagramView(TDiagramScene* scene, QWidget* parent = nullptr);

  Q_SIGNALS:
    // Delete on a selected box (its reference) or link.
    void DeleteBoxRequested(const QString& reference);
    void DeleteLinkRequested(const TDiagramLink& link);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
};

}  // namespace kestrava::shell
