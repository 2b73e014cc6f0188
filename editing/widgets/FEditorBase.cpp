/*
 * Builds and runs the shared part of an edit wizard window: a stack of pages under a header line,
 * with a status bar holding the undo, redo, page and save buttons. The free functions make the
 * widgets and carry the save, undo and sketch rules, and TfrmEditorBase wires them to its slots.
 * Sketch commands act on FSketch, which belongs to the current edit layer, while saving and
 * history steps go through the callbacks that ops() bundles. Showing the window starts an empty
 * history, and hiding it clears that history and gives the map back. The sketch page must be built
 * before functionsFill or Prepare uses its controls.
 */
#include "editing/widgets/FEditorBase.h"

#include "core/widgets/zkShapeForm.h"
#include "core/widgets/zkStatusBar.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "editing/zkClipBoardShape.h"
#include "editing/zkEditHistory.h"
#include "editing/widgets/zkEditLayers.h"
#include "editing/widgets/zkEditSketch.h"
#include "editing/widgets/zkGISCursor.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "platform/Registry.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/WindowPlace.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

// Zero-based index of the message panel, the one zkEditStatusBarBuild adds after the six control
// panels 0 to 5. A panel added before it means this number must change too.
constexpr int kPanMsg = 6;

void repaintMap() {
  if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->InvalidateWholeMap();
}

}  // namespace

// ---- the parts of an edit wizard

QPushButton *zkCommandPanel(QWidget *parent, const char *name, const QString &caption, const QString &hint) {
  QPushButton *b = NamedButton(parent, name, caption);
  b->setToolTip(hint);
  b->setFlat(true);
  return b;
}

// Puts a saved state back into the object it was taken from. The object is looked up again by Uid
// in its layer, so no pointer to the live shape has to be kept; nothing happens when the layer no
// longer finds it.
void zkShapePriorRestore(const TGIS_Shape *prior) {
  if (!prior || !prior->Layer()) return;
  TGIS_Shape *live = prior->Layer()->GetShape(prior->Uid());
  // MakeEditable may hand back another pointer than the one found, so the result replaces live
  // before anything is written to it.
  if (!live || !(live = live->MakeEditable())) return;
  live->Assign(*prior);
  // Assign comes first, so that the object ends up visible whatever the copied state says.
  live->SetHidden(false);
}

// The caption is kept as the page's window title, from which pageShow later reads the header text.
// The vertical layout made here is also what zkSketchPageBuild relies on when it casts the page's
// layout.
QWidget *zkEditWizardPage(QStackedWidget *Pages, const char *name, const QString &caption) {
  auto *w = new QWidget(Pages);
  w->setObjectName(QString::fromLatin1(name));
  w->setWindowTitle(caption);
  w->setLayout(new QVBoxLayout);
  Pages->addWidget(w);
  return w;
}

// Lays out the window from top to bottom: first button and header, pages, status bar. The function
// page is added first, so the stack opens on it.
TzkEditWizardFrame zkEditWizardFrameBuild(QWidget *Wnd, const QString &sPagesName) {
  TzkEditWizardFrame f;
  auto *lay = new QVBoxLayout(Wnd);
  f.Msg = new QLabel(Wnd);
  f.Msg->setObjectName(QStringLiteral("panMsg"));
  auto *top = new QHBoxLayout;
  f.First = new QPushButton(Wnd->style()->standardIcon(QStyle::SP_MediaSkipBackward), QString(), Wnd);
  f.First->setObjectName(QStringLiteral("btnFirst"));
  f.First->setToolTip(QStringLiteral("Välj funktion"));
  top->addWidget(f.First);
  top->addWidget(f.Msg, 1);
  lay->addLayout(top);
  f.Pages = new QStackedWidget(Wnd);
  f.Pages->setObjectName(sPagesName);
  lay->addWidget(f.Pages, 1);
  f.Bar = new TStatusBar(Wnd);
  f.Bar->setObjectName(QStringLiteral("barStat"));
  lay->addWidget(f.Bar);
  f.FunctionPage = zkEditWizardPage(f.Pages, "tsEditFunction", QStringLiteral("Välj redigeringsfunktion"));
  f.Functions = new QListWidget(f.FunctionPage);
  f.Functions->setObjectName(QStringLiteral("lbEditFunction"));
  f.FunctionPage->layout()->addWidget(f.Functions);
  f.SelectPage = zkEditWizardPage(f.Pages, "tsSelectShapeEdit", QStringLiteral("Välj det objekt som ska ändras"));
  f.SelectPage->layout()->addWidget(new QLabel(QStringLiteral("Välj objekt genom att klicka i kartan"), f.SelectPage));
  return f;
}

// The function page shows its caption alone. The others add the function and the step: function
// "A", page 2 of 3 and caption "B" give " A (2/3): B". The leading space is there in both forms.
QString zkEditWizardHeader(bool bFunctionPage, const QString &sFunc, int iPage, int iCount, const QString &sCaption) {
  if (bFunctionPage) return QStringLiteral(" ") + sCaption;
  return QStringLiteral(" ") +
         FormatMessage(QStringLiteral("%s (%d/%d): %s"), {sFunc, QString::number(iPage), QString::number(iCount), sCaption});
}

// Does nothing without both a cursor and a main viewer. The radius is set also when the circle is
// turned off, so the cursor holds the current distance the next time it is turned on.
void zkSnapCursorApply(bool bActive, double dDist) {
  TzkGISCursor *cursor = zkGISCursor(zkDefs);
  if (!cursor || !zkMainViewer()) return;
  cursor->Prepare();
  cursor->SetMovingCircleRadius(dDist);
  cursor->SetMovingCircleActive(bActive);
}

// Judged by the last part alone: a sketch whose last part has no point yet does not count as under
// way, whatever the earlier parts hold. The part count is tested first, because without parts the
// index would be -1.
bool zkSketchUnderWay(const TzkEditSketch *Sketch) {
  return Sketch && Sketch->PartCount() > 0 && Sketch->PartPointCount(Sketch->PartCount() - 1) > 0;
}

// Saves all edited layers, but only when the history has something to save and no sketch part is
// half drawn. On success the history is emptied and the wizard goes back to its first page; on
// failure the history and the page are left as they are, so the user can press save again.
void zkEditWizardSave(const TzkEditWizardOps &Ops) {
  // Cleared before the tests, so that an earlier message does not remain when there is nothing to
  // save.
  Ops.Msg(QString());
  if (!Ops.History->SavePossible()) return;
  if (zkSketchUnderWay(Ops.Sketch())) {
    Ops.Msg(QStringLiteral("Avsluta pågående först"));
    return;
  }
  // The empty shape a waiting sketch page keeps is nothing to write.
  Ops.Cancel(true);
  if (Ops.Layers->SaveAll()) {
    Ops.Msg(QStringLiteral("Redigeringar sparade"));
    Ops.History->Clear();
    // The edit is ended with bDelete false here, unlike the call before saving, which also drops
    // the waiting empty shape.
    Ops.Cancel(false);
    Ops.Home();
  } else {
    Ops.Msg(QStringLiteral("Fel! Redigeringar sparade?"));
  }
}

// One step back or forward in the history. With a sketch under way the press only cancels that
// sketch and the history does not move; a second press then takes the step.
void zkEditWizardHistoryStep(const TzkEditWizardOps &Ops, bool bUnDo) {
  TzkEditHistory *hist = Ops.History;
  if (!(bUnDo ? hist->UnDoPossible() : hist->ReDoPossible())) return;
  // The selection is dropped before the history changes any shapes, so the selected shape is not
  // one that the step replaces or removes.
  if (zkDefs) zkDefs->SetShapeSelected(nullptr);
  // A sketch being drawn is dropped first, with the object it changes given back.
  if (zkSketchUnderWay(Ops.Sketch())) {
    Ops.Cancel(false);
    return;
  }
  if (bUnDo) {
    hist->UnDoCurrent();
    Ops.Msg(QStringLiteral("Redigering ångrad"));
  } else {
    hist->ReDoCurrent();
    Ops.Msg(QStringLiteral("Redigering återskapad"));
  }
}

// Fills the sketch page. The buttons in Extra come after the fixed commands and before the snap
// row, in the order given. No signals are connected here; sketchPageBuild does that.
TzkSketchPage zkSketchPageBuild(QWidget *Page, const std::vector<QPushButton *> &Extra) {
  TzkSketchPage p;
  p.Text = new QLabel(Page);
  Page->layout()->addWidget(p.Text);
  p.DeleteLastPoint = zkCommandPanel(Page, "panDeleteLastPoint", QStringLiteral("Radera sista punkt"),
                                     QStringLiteral("Raderar skissens sista punkt"));
  p.PartReady = zkCommandPanel(Page, "panPartReady", QStringLiteral("Del klar"),
                               QStringLiteral("Avslutar aktuell del och förebereder en ny"));
  p.SketchReady = zkCommandPanel(Page, "panSketchReady", QStringLiteral("Skiss klar (F2)"),
                                 QStringLiteral("Avslutar skissen och visar formulär för beskrivning"));
  p.DeletePart = zkCommandPanel(Page, "panDeletePart", QStringLiteral("Ta bort del"), QStringLiteral("Tar bort aktuell del"));
  p.DeleteSketch = zkCommandPanel(Page, "panDeleteSketch", QStringLiteral("Ta bort skiss"),
                                  QStringLiteral("Tar bort hela skissen - alla delar"));
  p.ClipToSameBy = zkCommandPanel(Page, "panClipToSameBy", QStringLiteral("Klipp mot samebygräns"),
                                  QStringLiteral("Klipper skissen mot samebygräns"));
  for (QPushButton *b : {p.DeleteLastPoint, p.PartReady, p.SketchReady, p.DeletePart, p.DeleteSketch, p.ClipToSameBy})
    Page->layout()->addWidget(b);
  for (QPushButton *b : Extra) Page->layout()->addWidget(b);
  auto *snap = new QHBoxLayout;
  p.Paste = new QToolButton(Page);
  p.Paste->setObjectName(QStringLiteral("btnPaste"));
  p.Paste->setIcon(Page->style()->standardIcon(QStyle::SP_DialogApplyButton));
  p.Paste->setToolTip(QStringLiteral("Klistrar in shape som kopierats till klippbordet"));
  p.Snap = new QCheckBox(QStringLiteral("Vidhäftning"), Page);
  p.Snap->setObjectName(QStringLiteral("cbSnap"));
  p.SnapDist = new QLineEdit(Page);
  p.SnapDist->setObjectName(QStringLiteral("edtSnapDist"));
  p.SnapLayer = new QComboBox(Page);
  p.SnapLayer->setObjectName(QStringLiteral("cmbSnapLayer"));
  for (QWidget *w : std::initializer_list<QWidget *>{p.Paste, p.Snap, p.SnapDist, p.SnapLayer}) snap->addWidget(w);
  // QLayout has no addLayout, hence the cast. It holds only for a page whose layout is a
  // QVBoxLayout, as zkEditWizardPage makes it.
  static_cast<QVBoxLayout *>(Page->layout())->addLayout(snap);
  return p;
}

QPushButton *zkConfirmDeleteBuild(QWidget *Page) {
  auto *b = new QPushButton(QStringLiteral("Bekräfta att rätt objekt kommer att tas bort"), Page);
  b->setObjectName(QStringLiteral("btnConfirmDelete"));
  b->setToolTip(QStringLiteral("Bekräfta borttaget"));
  Page->layout()->addWidget(b);
  return b;
}

// Carries out one command on the sketch and returns the message to show. bDigit tells the caller
// whether to press the digit button again so that drawing can go on; it is false only when a part
// is refused. A command without a case here changes nothing and gives an empty message.
QString zkSketchCommand(TzkEditSketch &Sketch, TzkSketchCommand Cmd, bool &bDigit) {
  bDigit = true;
  switch (Cmd) {
    case scDeleteLastPoint:
      Sketch.VertexDeleteLast();
      Sketch.SketchDraw();
      return QStringLiteral("Sista punkten borttagen");
    case scPartReady:
      // An unfinished part is refused with the sketch's own reason, but only if the first part has
      // points. A sketch with an empty first part goes on to PartAdd instead of giving an error.
      if (!Sketch.PartOk() && Sketch.PartPointCount(0) > 0) {
        bDigit = false;
        return Sketch.Msg();
      }
      Sketch.PartAdd();
      Sketch.SketchDraw();
      return QStringLiteral("Ny del skapad");
    case scDeletePart:
      Sketch.PartReSet();
      // After the reset a part is added at once, so that the sketch has a part to take the next
      // point. Deleting the whole sketch below does the same.
      Sketch.PartAdd();
      Sketch.SketchDraw();
      return QStringLiteral("Del borttagen");
    case scDeleteSketch:
      Sketch.SketchReset();
      Sketch.PartAdd();
      return QStringLiteral("Skiss borttagen");
  }
  return {};
}

// Reads a distance typed by the user. Dist is written only for a finite number of at least 0; an
// empty text counts as valid and leaves Dist alone, so the field can be cleared while a new value
// is typed.
bool zkSnapDistanceRead(const QString &sText, double &Dist) {
  QString s = sText.trimmed();
  if (s.isEmpty()) return true;
  // Point and comma both become the locale's decimal sign, so with a decimal comma "2.5" and "2,5"
  // both read as 2.5. A text with two such signs, as "1.000,5", then fails to convert and is
  // refused.
  const QChar sep = QLocale().decimalPoint().at(0);
  s.replace(QLatin1Char('.'), sep).replace(QLatin1Char(','), sep);
  bool ok = false;
  const double d = QLocale().toDouble(s, &ok);
  if (!ok || !std::isfinite(d) || d < 0) return false;
  Dist = d;
  return true;
}

// A missing key or value leaves the argument as it was, so the caller must set its defaults before
// the call.
void zkSnapSettingsRead(const QString &sKey, bool &Active, double &Dist) {
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(sKey)) return;
  if (reg.ValueExists(QStringLiteral("SnapActive"))) Active = reg.ReadBool(QStringLiteral("SnapActive"));
  if (reg.ValueExists(QStringLiteral("SnapDist"))) Dist = reg.ReadFloat(QStringLiteral("SnapDist"));
}

// Stores the window's place and, if that succeeded and the registry key is at hand, the snap
// settings in the same key.
void zkSnapSettingsWrite(QWidget *Window, const QString &sKey, bool Active, double Dist) {
  // This is called from the destructor of TfrmEditorBase, where an exception that got out would
  // end the program.
  try {
    TzkShapeForm place(Window);
    if (place.Save(sKey) && place.Reg()) {
      place.Reg()->WriteBool(QStringLiteral("SnapActive"), Active);
      place.Reg()->WriteFloat(QStringLiteral("SnapDist"), Dist);
    }
    place.Close();
  } catch (const std::exception &) {
    // A place that cannot be written is not worth stopping the program for.
  }
}

// Finds the shape closest to P among the active vector layers that Take accepts. Take is called
// only for layers that passed the other two tests, so it never gets null. Returns null without a
// viewer or a hit.
TGIS_Shape *zkNearestShape(const TGIS_Point &P, double dPrec, const std::function<bool(const TGIS_LayerVector *)> &Take) {
  TGIS_ViewerWnd *viewer = zkMainViewer();
  if (!viewer) return nullptr;
  TGIS_Shape *best = nullptr;
  double bestDist = std::numeric_limits<double>::max();
  for (TGIS_Layer *l : viewer->Layers()) {
    auto *lay = dynamic_cast<TGIS_LayerVector *>(l);
    if (!lay || !lay->Active() || !Take(lay)) continue;
    try {
      // Clears the selection of each layer searched, also where no shape is found.
      lay->DeselectAll();
      double dist = 0;
      // Hits at distance 3, 2 and 2 in three layers give the shape of the third: 2 <= 3 replaces
      // the first, and 2 <= 2 replaces the second.
      TGIS_Shape *shp = lay->LocateEx(P, dPrec, true, &dist);
      // A later layer of the viewer wins a tie.
      if (shp && dist <= bestDist) {
        best = shp;
        bestDist = dist;
      }
    } catch (const std::exception &) {
      // A layer that cannot be searched is passed over.
    }
  }
  return best;
}

// Builds the status bar's panels and places one control in each of the first six. Signals are left
// to the caller.
TzkEditStatusBar zkEditStatusBarBuild(TStatusBar *barStat) {
  const int widths[] = {100, 32, 32, 84, 84, 84};
  for (int w : widths) barStat->AddPanel(w);
  barStat->AddPanel(200);
  barStat->Panel(kPanMsg)->setAlignment(Qt::AlignCenter);
  auto *lblEditLayer = new QLabel;
  lblEditLayer->setObjectName(QStringLiteral("lblEditLayer"));
  lblEditLayer->setToolTip(QStringLiteral("Visar aktuellt tema för redigering"));
  auto tool = [](const char *name, QStyle::StandardPixmap pic, const QString &hint) {
    auto *b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(QApplication::style()->standardIcon(pic));
    b->setToolTip(hint);
    return b;
  };
  QToolButton *btnUnDo = tool("btnUnDo", QStyle::SP_ArrowBack, QStringLiteral("Ångrar redigering"));
  QToolButton *btnReDo = tool("btnReDo", QStyle::SP_ArrowForward, QStringLiteral("Återskapar ångrad redigering"));
  auto push = [](const char *name, const QString &caption, const QString &hint) {
    auto *b = new QPushButton(caption);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    return b;
  };
  QPushButton *btnPrev = push("btnPrev", QStringLiteral("< &Föregående"), QStringLiteral("Går till föregående sida"));
  QPushButton *btnNext = push("btnNext", QStringLiteral("&Nästa >"), QStringLiteral("Går till nästa sida"));
  QPushButton *btnSave = push("btnSave", QStringLiteral("&Spara"), QStringLiteral("Sparar gjorda redigeringar"));
  btnSave->setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogSaveButton));
  btnNext->setDefault(true);
  QWidget *controls[] = {lblEditLayer, btnUnDo, btnReDo, btnPrev, btnNext, btnSave};
  // The controls were made without a parent; each now gets its panel as parent, which then owns
  // and deletes it. The order of the array decides the panel, so it must follow the widths above,
  // and the count 6 must match both.
  for (int i = 0; i < 6; ++i) {
    auto *l = new QHBoxLayout(barStat->Panel(i));
    l->setContentsMargins(0, 0, 0, 0);
    controls[i]->setParent(barStat->Panel(i));
    l->addWidget(controls[i]);
  }
  // Nothing can be undone, redone or saved yet. showEvent later hands these three buttons to the
  // history.
  btnUnDo->setEnabled(false);
  btnReDo->setEnabled(false);
  btnSave->setEnabled(false);
  // Filled by position, so the order must be that of the fields in TzkEditStatusBar.
  return {lblEditLayer, btnUnDo, btnReDo, btnPrev, btnNext, btnSave};
}

// ---- TfrmEditorBase

TfrmEditorBase::TfrmEditorBase(const QString &sObjectName, const QString &sCaption, const QString &sKey,
                               const QString &sPagesName, QWidget *Owner)
    : QWidget(Owner, KeptAboveOwner), FsKey(sKey) {
  setObjectName(sObjectName);
  setWindowTitle(sCaption);
  zkSnapSettingsRead(sKey, FbSnapActive, FdSnapDist);
  // The designed size first, so that a size stored from the last run wins over it.
  resize(420, 360);
  auto *place = new TzkShapeForm(this);
  place->Open(sKey);
  place->Close();
  PlaceWhenFirstShown(this);

  const TzkEditWizardFrame frame = zkEditWizardFrameBuild(this, sPagesName);
  btnFirst = frame.First;
  panMsg = frame.Msg;
  pcPages = frame.Pages;
  barStat = frame.Bar;
  tsEditFunction = frame.FunctionPage;
  lbEditFunction = frame.Functions;
  tsSelectShapeEdit = frame.SelectPage;
  const TzkEditStatusBar bar = zkEditStatusBarBuild(barStat);
  lblEditLayer = bar.EditLayer;
  btnUnDo = bar.UnDo;
  btnReDo = bar.ReDo;
  btnPrev = bar.Prev;
  btnNext = bar.Next;
  btnSave = bar.Save;
  connect(btnUnDo, &QToolButton::clicked, this, &TfrmEditorBase::btnUnDoClick);
  connect(btnReDo, &QToolButton::clicked, this, &TfrmEditorBase::btnReDoClick);
  connect(btnPrev, &QPushButton::clicked, this, [this] { btnPrevClick(); });
  connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
  connect(btnSave, &QPushButton::clicked, this, &TfrmEditorBase::btnSaveClick);
  connect(btnFirst, &QPushButton::clicked, this, [this] { btnFirstClick(); });
  connect(lbEditFunction, &QListWidget::itemClicked, this, [this] { lbEditFunctionClick(); });
  connect(lbEditFunction, &QListWidget::itemDoubleClicked, this, [this] { lbEditFunctionDblClick(); });
}

// The snap settings and the window's place are written here, while the QWidget part is still alive
// and can tell its geometry. zkDefs may already be gone when the program ends, so it is tested
// before the window is taken off its list of forms.
TfrmEditorBase::~TfrmEditorBase() {
  zkSnapSettingsWrite(this, FsKey, FbSnapActive, FdSnapDist);
  if (zkDefs && zkDefs->Forms()) zkDefs->Forms()->Delete(this);
}

// Makes the sketch page, copies its controls to the members and connects them. Call it once,
// before functionsFill, which sets the snap controls without testing for null.
void TfrmEditorBase::sketchPageBuild(const char *sTextName, const std::vector<QPushButton *> &Extra) {
  tsDigit = zkEditWizardPage(pcPages, "tsDigit", QStringLiteral("Rita en skiss"));
  const TzkSketchPage sp = zkSketchPageBuild(tsDigit, Extra);
  lblDigitText = sp.Text;
  lblDigitText->setObjectName(QString::fromLatin1(sTextName));
  panDeleteLastPoint = sp.DeleteLastPoint;
  panPartReady = sp.PartReady;
  panSketchReady = sp.SketchReady;
  panDeletePart = sp.DeletePart;
  panDeleteSketch = sp.DeleteSketch;
  panClipToSameBy = sp.ClipToSameBy;
  btnPaste = sp.Paste;
  cbSnap = sp.Snap;
  edtSnapDist = sp.SnapDist;
  cmbSnapLayer = sp.SnapLayer;
  const std::pair<QPushButton *, void (TfrmEditorBase::*)()> commands[] = {
      {panDeleteLastPoint, &TfrmEditorBase::panDeleteLastPointClick}, {panPartReady, &TfrmEditorBase::panPartReadyClick},
      {panSketchReady, &TfrmEditorBase::panSketchReadyClick},         {panDeletePart, &TfrmEditorBase::panDeletePartClick},
      {panDeleteSketch, &TfrmEditorBase::panDeleteSketchClick},       {panClipToSameBy, &TfrmEditorBase::panClipToSameByClick}};
  for (const auto &[b, handler] : commands) connect(b, &QPushButton::clicked, this, handler);
  connect(btnPaste, &QToolButton::clicked, this, &TfrmEditorBase::btnPasteClick);
  connect(cbSnap, &QCheckBox::clicked, this, &TfrmEditorBase::cbSnapClick);
  // textEdited is sent only for the user's typing, so the setText in functionsFill does not come
  // back here as a change.
  connect(edtSnapDist, &QLineEdit::textEdited, this, [this] { edtSnapDistChange(); });
}

void TfrmEditorBase::confirmPageBuild() {
  tsConfirmDelete = zkEditWizardPage(pcPages, "tsConfirmDelete", QStringLiteral("Bekräfta att rätt objekt kommer att tas bort"));
  btnConfirmDelete = zkConfirmDeleteBuild(tsConfirmDelete);
  // Confirming is the same as pressing next.
  connect(btnConfirmDelete, &QPushButton::clicked, this, [this] { btnNextClick(); });
}

// Each row carries its value as user data, so the code can tell functions apart without comparing
// texts.
void TfrmEditorBase::functionsFill(const TzkValueList &Funcs) {
  for (const auto &[text, value] : Funcs) {
    auto *item = new QListWidgetItem(text, lbEditFunction);
    item->setData(Qt::UserRole, value);
  }
  lbEditFunction->setCurrentRow(0);
  cbSnap->setChecked(FbSnapActive);
  // Shown with one decimal, but the field keeps its full value until the user edits the text: a
  // stored 12.34 shows as 12.3 and still snaps at 12.34.
  edtSnapDist->setText(QLocale().toString(FdSnapDist, 'f', 1));
}

// Every change of page goes through here: buttons, focus and header follow from Page. iNo and
// iCount are the step and the number of steps in the header, and are not used on the function
// page.
void TfrmEditorBase::pageShow(QWidget *Page, int iNo, int iCount, const QString &sFunc) {
  // Tested before the stack switches, since the current widget still tells which page is being
  // left. The snap circle belongs to the sketch page alone.
  if (pcPages->currentWidget() == tsDigit && Page != tsDigit && zkMainViewer() && zkGISCursor(zkDefs))
    zkGISCursor(zkDefs)->SetMovingCircleActive(false);
  pcPages->setCurrentWidget(Page);
  const bool notFirst = Page != tsEditFunction;
  btnFirst->setEnabled(notFirst);
  btnPrev->setEnabled(notFirst);
  btnNext->setEnabled(true);
  btnNext->setDefault(true);
  pageEntered(Page);
  // Both pages are worked by clicking in the map, so the digit button is pressed to make its tool
  // the current one.
  if (Page == tsSelectShapeEdit || Page == tsDigit) digitButtonClick();
  if (Page == tsConfirmDelete) btnConfirmDelete->setFocus();
  panMsg->setText(zkEditWizardHeader(Page == tsEditFunction, sFunc, iNo, iCount, Page->windowTitle()));
}

// ---- properties and start

void TfrmEditorBase::EditStartButtonsSet(const TzkEditStartButtons &Buttons) {
  SetLegend(Buttons.Legend);
  SetButtonDigit(Buttons.Digit);
  SetButtonEditFunctions(Buttons.EditFunctions);
  SetButton2Restore(Buttons.Button2Restore);
  startButtonsTaken();
}

// The label and the snap list are handed over before prepareEdit, so they are already bound if
// that call activates a layer.
bool TfrmEditorBase::Prepare() {
  editLayers()->SetLabelEditLayer(lblEditLayer);
  editLayers()->SetComboSnapLayer(cmbSnapLayer);
  return prepareEdit();
}

QString TfrmEditorBase::StatusText() const { return barStat->PanelText(kPanMsg); }
void TfrmEditorBase::msg(const QString &sMsg) { barStat->SetPanelText(kPanMsg, sMsg); }
void TfrmEditorBase::digitButtonClick() {
  if (FbtnDigit) FbtnDigit->click();
}
TzkEditLayer *TfrmEditorBase::layCurrent() const { return editLayers()->LayCurrent(); }
TGIS_Shape *TfrmEditorBase::shapeEdit() const {
  TzkEditLayer *cur = layCurrent();
  return cur ? cur->Shape() : nullptr;
}

// Starts a sketch for a new object of the given type. FSketch is taken from the edit layer that
// Add returns, and the type is set before the first part is added.
void TfrmEditorBase::sketchNewShape(TGIS_LayerVector *Layer, TGIS_ShapeType Type) {
  if (!Layer) {
    msg(QStringLiteral("Kunde ej aktivera lager att redigera ..."));
    return;
  }
  TzkEditLayer *E = editLayers()->Add(Layer);
  FSketch = E->Sketch();
  E->SetShape(E->CreateShape());
  FSketch->SetShapeType(Type);
  FSketch->PartAdd();
}

// Starts a line sketch, whatever type of shape the layer holds. With bNewShape false the edit
// layer keeps its current shape, so a line can be drawn to change an existing object.
void TfrmEditorBase::lineSketchStart(TGIS_LayerVector *Layer, bool bNewShape) {
  TzkEditLayer *E = editLayers()->Add(Layer);
  FSketch = E->Sketch();
  FSketch->SetViewerWnd(zkMainViewer());
  if (bNewShape) E->SetShape(E->CreateShape());
  FSketch->SetShapeType(TGIS_ShapeType::Arc);
  FSketch->PartAdd();
}

TGIS_Shape *TfrmEditorBase::shapeChosen() {
  TGIS_Shape *obj = shapeEdit();
  if (!obj) msg(QStringLiteral("Inget objekt valt ..."));
  return obj;
}

// Ends an attempt to split an object. Part is used only when bSplit is true and must then not be
// null. The sketched line has done its work by then and is reset.
bool TfrmEditorBase::splitTaken(bool bSplit, const TGIS_Shape *Part, const QString &sWhy) {
  if (!bSplit) {
    // With an empty reason the text would end in a space, which trimmed() removes.
    msg(QStringLiteral("Kan inte dela objekt ... %1").arg(sWhy).trimmed());
    return false;
  }
  editLayers()->Add(Part->Layer());
  FSketch->SketchReset();
  return true;
}

void TfrmEditorBase::lbEditFunctionDblClick() {
  lbEditFunctionClick();
  btnNextClick();
}

// ---- save, undo, redo

TzkEditWizardOps TfrmEditorBase::ops() {
  TzkEditWizardOps o;
  o.History = history();
  o.Layers = editLayers();
  o.Sketch = [this] { return FSketch; };
  o.Cancel = [this](bool bDelete) { editCancel(bDelete); };
  o.Home = [this] { pageHome(); };
  o.Msg = [this](const QString &s) { msg(s); };
  return o;
}

void TfrmEditorBase::btnSaveClick() { zkEditWizardSave(ops()); }
void TfrmEditorBase::btnUnDoClick() { zkEditWizardHistoryStep(ops(), true); }
void TfrmEditorBase::btnReDoClick() { zkEditWizardHistoryStep(ops(), false); }

// ---- sketch page commands

void TfrmEditorBase::sketchCommand(TzkSketchCommand Cmd) {
  if (!FSketch) return;
  bool bDigit = false;
  const QString sMsg = zkSketchCommand(*FSketch, Cmd, bDigit);
  if (bDigit) digitButtonClick();
  // Written after the click on the digit button, so that a message caused by the click does not
  // replace it.
  msg(sMsg);
}

void TfrmEditorBase::panDeleteLastPointClick() { sketchCommand(scDeleteLastPoint); }
void TfrmEditorBase::panPartReadyClick() { sketchCommand(scPartReady); }
void TfrmEditorBase::panDeletePartClick() { sketchCommand(scDeletePart); }
void TfrmEditorBase::panDeleteSketchClick() { sketchCommand(scDeleteSketch); }

void TfrmEditorBase::panClipToSameByClick() {
  if (FSketch) msg(FSketch->ClipToSameBy());
}

void TfrmEditorBase::btnPasteClick() {
  // The pasted object's identity stays its own: a changed object keeps its GUID, a new one gets
  // its own when it is saved.
  if (FSketch && shapeEdit()) msg(FSketch->AssignFromClipboard(shapeEdit(), QStringLiteral("ID;GUID")));
}

// Takes the check box into the field and passes both settings to the cursor. The distance comes
// from the field, not from the text.
void TfrmEditorBase::snapApply() {
  FbSnapActive = cbSnap->isChecked();
  zkSnapCursorApply(FbSnapActive, FdSnapDist);
}

void TfrmEditorBase::edtSnapDistChange() {
  msg(QString());
  // A faulty text leaves the last good distance in FdSnapDist, and snapApply goes on using it.
  if (!zkSnapDistanceRead(edtSnapDist->text(), FdSnapDist)) msg(QStringLiteral("Felaktigt värde för vidhäftningsavstånd"));
  snapApply();
}

// ---- window life

void TfrmEditorBase::closeEvent(QCloseEvent *Event) {
  bool canClose = true;
  FormCloseQuery(canClose);
  if (!canClose) {
    Event->ignore();
    return;
  }
  QWidget::closeEvent(Event);
}

void TfrmEditorBase::showEvent(QShowEvent *Event) {
  QWidget::showEvent(Event);
  // Spontaneous events come from the window system, such as when a minimised window is restored.
  // They must not start the wizard over and clear the history in the middle of an edit.
  if (Event->spontaneous()) return;
  if (FbtnDigit) FbtnDigit->show();
  if (FbtnEditFunctions) FbtnEditFunctions->hide();
  digitStart();
  pageHome();
  TzkEditHistory *hist = history();
  hist->SetSaveButton(btnSave);
  hist->SetUnDoButton(btnUnDo);
  hist->SetReDoButton(btnReDo);
  // Cleared after the buttons are handed over, so the session starts with nothing to undo.
  hist->Clear();
}

void TfrmEditorBase::hideEvent(QHideEvent *Event) {
  QWidget::hideEvent(Event);
  // Minimising is no end of the edit, so the history and the map's tool are left alone then.
  if (Event->spontaneous()) return;
  if (FbtnDigit) FbtnDigit->hide();
  if (FbtnEditFunctions) FbtnEditFunctions->show();
  // The window hides when it closes, also when the program's close query hides it.
  if (zkDefs) zkDefs->SetShapeSelected(nullptr);
  if (zkMainViewer() && zkGISCursor(zkDefs)) zkGISCursor(zkDefs)->SetMovingCircleActive(false);
  repaintMap();
  history()->Clear();
  // Pressed last, when the selection, the snap circle and the history are already cleaned up, so
  // the next tool takes over a map free of this window's marks.
  if (FButton2Restore) FButton2Restore->click();
}

bool TfrmEditorBase::event(QEvent *Event) {
  // The clipboard may have changed while another window was active, so the paste button is set
  // anew each time this one is activated.
  if (Event->type() == QEvent::WindowActivate) btnPaste->setEnabled(TzkClipBoardShape().HasData());
  return QWidget::event(Event);
}
