// The main window's attribute grid under the map and the object panel beside it: the selected
// layer's live records, the selected shape, and the grid's commands.
#include "core/widgets/zkDefsWindows.h"
#include "mainwindow/FVelmora.h"

#include "consultation/widgets/zkConsultationWidgets.h"
#include "core/zkSplash.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "editing/widgets/FLayerSQLWhere.h"
#include "editing/zkClipBoardShape.h"
#include "kit/GisCS.h"
#include "kit/GisDataSet.h"
#include "kit/formats/GisLayerJSON.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisLayerVector.h"
#include "kit/formats/GisLayerWebTiles.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisControlAttributes.h"
#include "map/widgets/rbpLegend.h"
#include "plan/widgets/zkPlanWidgetsHooks.h"
#include "plan/zkArstider.h"
#include "plan/zkRBPDefs.h"
#include "platform/DesktopOpen.h"
#include "platform/Exception.h"
#include "platform/Questions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The whole world of the grid's data set.
const TGIS_Extent kGridWorld{-8.5e307, -8.5e307, 8.5e307, 8.5e307};

// The description of the format the kit reads a layer's path with; empty when none is known.
QString formatInfo(const QString &path) {
  const QString ext = u'.' + QFileInfo(path).suffix().toLower();
  for (const TGIS_LayerFormat &f : GisLayerFormats())
    if (f.Claims && f.Claims(path)) return f.Description;
  for (const TGIS_LayerFormat &f : GisLayerFormats())
    if (f.Extensions.contains(ext)) return f.Description;
  return {};
}

// Where a layer's records come from, for the grid's header: a local file by its path; anything
// else (a web address, a relative definition) by what the kit tells of it.
QString layerSource(const TGIS_Layer &lay) {
  const QString path = lay.Path();
  if (path.length() > 1 && QDir::isAbsolutePath(path) && !path.startsWith(QStringLiteral("//")) &&
      !path.startsWith(QStringLiteral("\\\\")))
    return path;
  QString info, copyright;
  if (const auto *web = dynamic_cast<const TGIS_LayerWebTiles *>(&lay)) {
    info = web->FileInfo();
    copyright = web->FileCopyrights();
  } else {
    // A file layer (on a network share, say): the kit's word for its format; a plain file
    // carries no copyright.
    info = formatInfo(path);
  }
  if (info.isEmpty() && copyright.isEmpty()) return path;
  return (info + QLatin1Char(' ') + copyright).trimmed();
}

// The command whose window deletes a layer's records, for a layer whose deletion is more than
// the row going: the plan's layers log a deletion for the server and keep it in the undo
// history, the modules' and the server's layers mark their rows. Empty for a plain layer.
QString ownDeletionCommand(const TGIS_Layer *lay) {
  if (LayerIsSamrad(lay)) return QStringLiteral("Redigera mina samråd");
  if (LayerIsBetMarHist(lay)) return QStringLiteral("Redigera min betesmarkshistorik");
  if (LayerIsMOF(lay)) return QStringLiteral("Redigera mina omvärldsfaktorer");
  if (LayerIsMIR(lay)) return QStringLiteral("Redigera min vazaveza");
  if (LayerIsTKP(lay)) return QStringLiteral("Redigera min terrängkörningsplan");
  if (LayerIsRBPIS(lay)) return QStringLiteral("Redigera mina anläggningar");
  if (TzkBetesLandsTyper::LayerIsBetesland(lay) || TzkDefs::LayerIsInvPunkt(lay) || LayerIsSameBy(lay))
    return QStringLiteral("Redigera min renbruksplan");
  return {};
}

// A layer whose rows carry a deletion mark ("Borttag") has them marked, never removed.
bool marksItsDeletions(const TGIS_LayerVector &lay) { return lay.FindField(QStringLiteral("Borttag")) >= 0; }

}  // namespace

void TfrmVelmora::buildGrid() {
  // Header over the grid.
  panLayerSelected = new QWidget(panMapGrid);
  panLayerSelected->setObjectName(QStringLiteral("panLayerSelected"));
  auto *header = new QHBoxLayout(panLayerSelected);
  header->setContentsMargins(2, 0, 2, 0);
  lblLayerSelected = new QLabel(panLayerSelected);
  lblLayerSelected->setObjectName(QStringLiteral("lblLayerSelected"));
  lblLayerSelected->setTextFormat(Qt::PlainText);
  lblLayerSelected->setMinimumWidth(20);
  lblLayerSelected->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  lblLayerSelected->installEventFilter(this);
  btnLayerSQLWhere = new QToolButton(panLayerSelected);
  btnLayerSQLWhere->setObjectName(QStringLiteral("btnLayerSQLWhere"));
  btnLayerSQLWhere->setText(QStringLiteral("Filter ..."));
  btnCloseGrdMap = new QToolButton(panLayerSelected);
  btnCloseGrdMap->setObjectName(QStringLiteral("btnCloseGrdMap"));
  btnCloseGrdMap->setToolTip(QStringLiteral("Stänger tabellfönstret"));
  btnCloseGrdMap->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  header->addWidget(lblLayerSelected, 1);
  header->addWidget(btnLayerSQLWhere);
  header->addWidget(btnCloseGrdMap);
  if (auto *box = qobject_cast<QVBoxLayout *>(panMapGrid->layout())) box->insertWidget(0, panLayerSelected);
  connect(btnCloseGrdMap, &QToolButton::clicked, this, [this] { btnCloseGrdMapClick(); });
  connect(btnLayerSQLWhere, &QToolButton::clicked, this, [this] { btnLayerSQLWhereClick(); });

  grdMap->setSelectionBehavior(QAbstractItemView::SelectItems);
  grdMap->setSelectionMode(QAbstractItemView::SingleSelection);
  grdMap->horizontalHeader()->setSectionsClickable(true);
  grdMap->horizontalHeader()->setHighlightSections(true);
  connect(grdMap, &QTableView::clicked, this, [this](const QModelIndex &ix) {
    dsGIS->SetRecNo(ix.row());
    grdMapCellClick();
  });
  connect(grdMap->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) { grdMapTitleClick(col); });
  // The current record follows the grid's current row.
  connect(grdMap->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex &ix) {
            if (ix.isValid() && ix.row() != dsGIS->RecNo()) dsGIS->SetRecNo(ix.row());
          });
  connect(dsGIS, &TGIS_DataSet::CurrentChanged, this, [this](TGIS_Uid) {
    const int row = dsGIS->RecNo();
    if (row < 0 || grdMap->currentIndex().row() == row) return;
    const int col = std::max(0, grdMap->currentIndex().column());
    grdMap->setCurrentIndex(dsGIS->index(row, col));
  });

  // The grid's popup.
  mnuGrid = new QMenu(this);
  mnuGrid->setObjectName(QStringLiteral("mnuGrid"));
  auto add = [this](const char *name, const char *caption, void (TfrmVelmora::*handler)(), const char *hint = nullptr) {
    QAction *act = command(name, caption, TzkCommand::None, hint);
    connect(act, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    mnuGrid->addAction(act);
    return act;
  };
  add("Blinkaikarta1", "Blinka i karta", &TfrmVelmora::actShapeFlashExecute);
  add("Zoomatill1", "Zooma till", &TfrmVelmora::actShapeZoomToExecute);
  add("mnuShapeCopy2ClipBoard", "Kopiera till klippbordet", &TfrmVelmora::actShapeCopy2ClipBoardExecute,
      "Kopierar aktuell shape till klippbordet");
  add("mnuCellText2ClipBoard", "Kopiera celltext (Ctrl-C / Ctrl-V)", &TfrmVelmora::mnuCellText2ClipBoardClick);
  mnuFeatureDelete = add("mnuFeatureDelete", "Radera", &TfrmVelmora::actFeatureDeleteExecute);
  mnuURLOpen = add("mnuURLOpen", "Öppna URL i webbläsare", &TfrmVelmora::mnuURLOpenClick);
  add("mnuSaveAsXLS", "Spara till XLS-fil", &TfrmVelmora::mnuSaveAsXLSClick, "Sparar aktuell tabell som XLS");
  grdMap->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grdMap, &QTableView::customContextMenuRequested, this,
          [this](const QPoint &pos) { mnuGrid->popup(grdMap->viewport()->mapToGlobal(pos)); });
  for (QMenu *menu : {mnuEdit, mnuGrid, mnuTheme, mnuSave, mnuGPS})
    connect(menu, &QMenu::aboutToShow, this, [this] { mnuEditPopup(); });
  for (QObject *o : {static_cast<QObject *>(panObjSelected), static_cast<QObject *>(labObjSelected),
                     static_cast<QObject *>(gisObj)})
    o->installEventFilter(this);

}

void TfrmVelmora::SetLayerSelected(TGIS_Layer *Value) {
  // 1.
  if (!Value) {
    dsGIS->Close();
    FsLayerSelectedText.clear();
    lblLayerSelected->clear();
    lblLayerSelected->setToolTip(QString());
    FLayerSelected = {};
    return;
  }
  // 2.
  auto *lay = dynamic_cast<TGIS_LayerVector *>(Value);
  if (!FbMapGridVisible || Value == LayerSelected() || !lay) return;
  // 3. Plan layers mark their live records 1, the server's JSON layers 0.
  panMapGrid->show();
  QString filter;
  if (const int f = lay->FindField(QStringLiteral("Borttag")); f >= 0) {
    const QString name = lay->FieldInfo(f).Name;
    filter = dynamic_cast<TGIS_LayerJSON *>(lay) ? QStringLiteral("%1 = 0").arg(name)
                                                 : QStringLiteral("%1 = 1").arg(name);
  }
  try {
    dsGIS->Open(lay, kGridWorld, filter);
  } catch (const Exception &) {
    // Handled below: the grid stays on its layer.
  }
  // 4.
  if (!dsGIS->Active()) {
    if (TGIS_Layer *previous = LayerSelected()) {
      FLayerSelected = {};
      SetLayerSelected(previous);
    }
    return;
  }
  // 5.
  FLayerSelected = TGIS_LayerHandle(lay);
  // A filter is kept with the layer's file: a layer made in memory offers none.
  btnLayerSQLWhere->setEnabled(!lay->Path().isEmpty());
  const QString source = layerSource(*lay);
  QString label;
  if (!lay->Caption().isEmpty())
    label = QStringLiteral(" %1 (%2)").arg(lay->Caption(), source);
  else
    label = QLatin1Char(' ') + source;
  FsLayerSelectedText = label;
  lblLayerSelectedElide();
  // 6.
  for (int c = 0; c < dsGIS->columnCount(); ++c) {
    const int widths[] = {48, 80, 80, 64};
    grdMap->setColumnWidth(c, c < 4 ? widths[c] : 128);
    grdMap->setColumnHidden(c, c == 3 || c == 4);
  }
}

void TfrmVelmora::SetShapeSelected(TGIS_Shape *Value) {
  // 1.
  if (!FbMapGridVisible) {
    if (!Value) FShapeSelected = nullptr;
    return;
  }
  // 2.
  tbDeSelectAllClick();
  FShapeSelected = Value;
  // 3.
  if (!Value) {
    SetLayerSelected(nullptr);
    gisObj->Clear();
    labObjSelected->clear();
    return;
  }
  // 4.
  panObjSelected->show();
  TGIS_Shape *shp = Value->MakeEditable();
  if (!shp) return;
  shp->ToggleSelected();
  gisObj->ShowShape(shp);
  gisMap->InvalidateShape(*shp);
  TGIS_LayerVector *lay = shp->Layer();
  SetLayerSelected(lay);
  FShapeSelected = shp;
  // 5.
  if (dsGIS->Active() && dsGIS->ActiveUid() != shp->Uid()) dsGIS->GotoUid(shp->Uid());
  // 6.
  if (!lay) return;
  if (!lay->Caption().isEmpty())
    labObjSelected->setText(QLatin1Char(' ') + lay->Caption());
  else
    labObjSelected->setText(QLatin1Char(' ') + QFileInfo(lay->Path()).fileName());
}

void TfrmVelmora::lblLayerSelectedElide() {
  // A long path is shortened in its middle; the whole text stays in the hint.
  const int width = lblLayerSelected->width();
  lblLayerSelected->setText(width > 20 ? lblLayerSelected->fontMetrics().elidedText(FsLayerSelectedText, Qt::ElideMiddle, width)
                                       : FsLayerSelectedText);
  lblLayerSelected->setToolTip(FsLayerSelectedText);
}

TGIS_Shape *TfrmVelmora::gridShape() const { return dsGIS->Active() ? dsGIS->ActiveShape() : nullptr; }

QString TfrmVelmora::gridFieldText() const {
  TGIS_Shape *shp = gridShape();
  const QModelIndex ix = grdMap->currentIndex();
  if (!shp || !ix.isValid()) return {};
  return dsGIS->data(dsGIS->index(dsGIS->RowOfUid(shp->Uid()), ix.column())).toString();
}

void TfrmVelmora::tbOpenGrdMapClick() {
  SetMapGridVisible(true);
  QTreeWidgetItem *node = FLegend->Tree()->currentItem();
  auto *lay = dynamic_cast<TGIS_LayerVector *>(node ? TzkLegend::NodeLayer(node) : nullptr);
  if (!lay) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TzkSplash *splash = zkDefs->SplashForm();
  splash->ShowMsg(QStringLiteral("Visar tabell för ") + lay->Caption());
  splash->show();
  try {
    SetLayerSelected(lay);
  } catch (...) {
    splash->hide();
    QApplication::restoreOverrideCursor();
    throw;
  }
  splash->hide();
  QApplication::restoreOverrideCursor();
}

void TfrmVelmora::btnLayerSQLWhereClick() {
  auto *lay = dynamic_cast<TGIS_LayerVector *>(LayerSelected());
  if (!lay || lay->Path().isEmpty()) return;
  TfrmLayerSQLWhere frm(this);
  frm.SetLayer(lay);
  frm.SetSelectionOnly(false);
  if (frm.ShowModal() != mrOk) return;
  SetLayerSelected(nullptr);
  SetLayerSelected(lay);
  if (FLegend) FLegend->Refresh();
}

void TfrmVelmora::grdMapCellClick() {
  if (!LayerSelected() || !LayerSelected()->Active()) return;
  if (TGIS_Shape *shp = gridShape()) SetShapeSelected(shp);
}

void TfrmVelmora::grdMapKeyUp(int Key, Qt::KeyboardModifiers Shift) {
  if ((Shift & Qt::ControlModifier) && Key == Qt::Key_C) mnuCellText2ClipBoardClick();
  if ((Shift & Qt::ControlModifier) && Key == Qt::Key_Delete) gridDelete();
}

void TfrmVelmora::gridDelete() {
  TGIS_Shape *shp = gridShape();
  if (!shp) return;
  TGIS_LayerVector *lay = dsGIS->Layer();
  // A layer of the open plan editor: its delete step confirms, logs and can be undone.
  auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
  if (forms && forms->FormVisible(mfEdit))
    if (auto *editor = dynamic_cast<TzkEditDeleteReceiver *>(forms->Form(mfEdit)); editor && editor->DeletesFrom(lay)) {
      editor->Prepare4Delete(shp);
      return;
    }
  const QString name = lay->Caption().isEmpty() ? lay->Name() : lay->Caption();
  if (const QString command = ownDeletionCommand(lay); !command.isEmpty()) {
    MessageDlgLocalized(QStringLiteral("Objekt i temat \"%1\" tas inte bort i tabellen: ta bort det med \"Radera\" i "
                                       "fönstret \"%2\", så att borttaget kommer med till servern.")
                            .arg(name, command),
                        mtInformation, TMsgDlgButtons{mbOK});
    return;
  }
  if (marksItsDeletions(*lay)) {
    MessageDlgLocalized(QStringLiteral("Objekt i temat \"%1\" tas inte bort i tabellen: temats objekt markeras som "
                                       "borttagna i sitt eget redigeringsfönster.")
                            .arg(name),
                        mtInformation, TMsgDlgButtons{mbOK});
    return;
  }
  if (MessageDlgLocalized(QStringLiteral("Ta bort post?"), mtConfirmation, {mbOK, mbCancel}) != mrOk) return;
  // The object panel must not go on showing a deleted shape.
  if (FShapeSelected && FShapeSelected->Layer() == lay && FShapeSelected->Uid() == shp->Uid()) {
    FShapeSelected = nullptr;
    gisObj->Clear();
    labObjSelected->clear();
  }
  // Nothing in the main window saves a plain layer later, so the confirmed delete is written at
  // once; a save that fails puts the record back when the layer held no other change.
  const bool hadChanges = lay->MustSave();
  dsGIS->Delete();
  try {
    lay->SaveAll();
  } catch (const Exception &e) {
    if (!hadChanges) {
      lay->RevertShapes();
      dsGIS->Refresh();
      MessageDlgLocalized(QStringLiteral("Posten kunde inte tas bort ur \"%1\": %2").arg(name, e.Message()), mtError,
                          TMsgDlgButtons{mbOK});
    } else {
      // The layer's other unsaved changes cannot be reverted with it: the record stays deleted in
      // the map, and the user is told that it is not yet in the file.
      MessageDlgLocalized(QStringLiteral("Posten togs bort ur \"%1\" i kartan, men temat kunde inte sparas: %2")
                              .arg(name, e.Message()),
                          mtError, TMsgDlgButtons{mbOK});
    }
  }
  gisMap->InvalidateWholeMap();
}

void TfrmVelmora::grdMapTitleClick(int Column) {
  if (!dsGIS->Active() || !dsGIS->Layer() || Column < 0 || Column >= dsGIS->columnCount()) return;
  const QString field = dsGIS->Layer()->FieldInfo(Column).Name;
  const TInputAnswer answer =
      Questions().InputText(QStringLiteral("Sök"), QStringLiteral("Ange värde för ") + field, QString());
  if (!answer.Accepted) return;
  dsGIS->Locate(field, answer.Text, true, true);
}

void TfrmVelmora::gisObjClick() {
  TGIS_Shape *shp = FShapeSelected;
  if (!shp) return;
  QString text = QStringLiteral("Antal delar: %1\rAntal punkter: %2").arg(shp->GetNumParts()).arg(shp->GetNumPoints());
  for (int i = 0; i < shp->GetNumParts(); ++i) {
    const QString n = CountText(shp->GetPartSize(i), QStringLiteral("punkt"), QStringLiteral("punkter"));
    // The counts stand right-aligned in five places, as before.
    text += QLatin1Char('\r') + QString::asprintf("  - del %2d: ", i + 1) +
            QString(std::max<qsizetype>(0, 5 - n.indexOf(u' ')), u' ') + n;
  }
  MessageDlgLocalized(text, mtInformation, TMsgDlgButtons{mbOK});
}

void TfrmVelmora::mnuEditPopup() {
  auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
  // 1.
  const bool e = forms && forms->FormVisible(mfEdit);
  const bool s = forms && forms->FormVisible(mfSamradEdit);
  for (QAction *act : {mnuEditStart, mnuEditSamradStart}) act->setEnabled(!e && !s);
  // 2.
  mnuFeatureDelete->setEnabled(false);
  TGIS_Shape *shp = gridShape();
  if (shp && e) {
    if (auto *editor = dynamic_cast<TzkEditDeleteReceiver *>(forms->Form(mfEdit)))
      mnuFeatureDelete->setEnabled(editor->DeletesFrom(shp->Layer()));
  }
  // 3.
  if (shp && grdMap->currentIndex().isValid())
    mnuURLOpen->setEnabled(gridFieldText().left(4).compare(QStringLiteral("http"), Qt::CaseInsensitive) == 0);
}

void TfrmVelmora::tbDeSelectAllClick() {
  for (TGIS_Layer *l : gisMap->Layers()) {
    auto *lay = dynamic_cast<TGIS_LayerVector *>(l);
    if (!lay || !lay->Active()) continue;
    try {
      lay->DeselectAll();
    } catch (const Exception &) {
      // One layer that cannot clear its selection does not keep the others selected.
    }
  }
  gisMap->Invalidate();
}

namespace {

// A row without geometry has nothing to flash or zoom to: it says so rather than show nothing.
bool gridShapeShowable(const TGIS_Shape *shp) {
  if (!shp) return false;
  if (!shp->IsEmpty()) return true;
  Questions().MessageBox({mtInformation, QString(), QStringLiteral("Objektet har ingen geometri att visa i kartan."), {mbOK}, {}, {}});
  return false;
}

}  // namespace

void TfrmVelmora::actShapeFlashExecute() {
  TGIS_Shape *shp = gridShape();
  if (gridShapeShowable(shp)) zkDefsWindows(zkDefs).ShapeBlink(shp, 4, 100);
}

void TfrmVelmora::actShapeZoomToExecute() {
  TGIS_Shape *shp = gridShape();
  if (!gridShapeShowable(shp) || !shp->Layer()) return;
  TGIS_LayerVector *lay = shp->Layer();
  auto toMap = [&](const TGIS_Point &p) {
    if (lay->CS() && gisMap->CS() && lay->CS() != gisMap->CS()) {
      TGIS_Point out;
      if (lay->CS()->TryToCS(*gisMap->CS(), p, out)) return out;
    }
    return p;
  };
  if (shp->ShapeType() == TGIS_ShapeType::Point) {
    if (!shp->IsEmpty()) gisMap->SetCenter(toMap(shp->GetFirstPoint()));
    return;
  }
  TGIS_Extent e = shp->Extent();
  if (lay->CS() && gisMap->CS() && lay->CS() != gisMap->CS()) e = lay->CS()->ExtentToCS(*gisMap->CS(), e);
  gisMap->SetVisibleExtent(e);
}

void TfrmVelmora::actShapeCopy2ClipBoardExecute() {
  TGIS_Shape *shp = gridShape();
  if (!shp) return;
  TzkClipBoardShape clip(this);
  clip.Assign(shp);
}

void TfrmVelmora::mnuCellText2ClipBoardClick() {
  if (!LayerSelected() || !gridShape()) return;
  QGuiApplication::clipboard()->setText(gridFieldText());
}

void TfrmVelmora::actFeatureDeleteExecute() {
  TGIS_Shape *shp = gridShape();
  auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
  if (!shp || !forms || !forms->FormVisible(mfEdit)) return;
  if (auto *editor = dynamic_cast<TzkEditDeleteReceiver *>(forms->Form(mfEdit))) editor->Prepare4Delete(shp);
}

bool TfrmVelmora::IsWebAddress(const QString &sText) {
  const QUrl url(sText.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

void TfrmVelmora::mnuURLOpenClick() {
  if (!gridShape()) return;
  const QString text = gridFieldText();
  // A field value decides what opens: only a web address goes to the browser.
  if (!IsWebAddress(text)) {
    MessageDlgLocalized(TxtURLRefused().arg(text), mtWarning, TMsgDlgButtons{mbOK});
    return;
  }
  DesktopOpenUrl(QUrl(text.trimmed(), QUrl::StrictMode));
}

void TfrmVelmora::mnuSaveAsXLSClick() {
  if (!gridShape()) return;
  RunCommand(TzkCommand::SaveAsXLS, QStringLiteral("Spara till XLS-fil"));
}
