/*
 * Runs the window for saving a map layer, vector or raster, to another file. A user's choice goes
 * two ways at once: into the program's settings under one key, so the next window starts with it,
 * and into FSaveAs, which carries out the save. The constructor loads the stored choices, SetLayer
 * then fits formats, counts and destination to the layer, and btnOkClick checks the destination
 * before it runs the save. The destination's extension follows the chosen format, so a format must
 * reach FSaveAs before the path is set again.
 */
#include "editing/widgets/FLayerSaveAs.h"

#include "core/widgets/zkCSSelect.h"
#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "core/zkException.h"
#include "core/zkMessages.h"
#include "core/widgets/zkShapeForm.h"
#include "core/widgets/zkStatusBar.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisLayerVector.h"
#include "platform/Questions.h"
#include "platform/widgets/FormBuild.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Swaps the last extension of a path for ext, which must bring its own dot. With ".kml",
// "D:/ut/roads.shp" becomes "D:/ut/roads.kml", and "roads.v2.shp" becomes "roads.v2.kml" since
// only the last suffix is cut. A bare name stays bare instead of getting the "." folder that
// QFileInfo reports, and an empty path stays empty so that callers can still tell that no
// destination is set.
QString withExt(const QString &path, const QString &ext) {
  if (path.isEmpty()) return path;
  const QFileInfo fi(path);
  const QString folder = path.contains(QLatin1Char('/')) ? fi.path() + QLatin1Char('/') : QString();
  return folder + fi.completeBaseName() + ext;
}

}  // namespace

// Builds the controls first, then checks zkDefs, then loads the stored choices. The order matters:
// the placement store works on the finished controls, and FSaveAs must exist before any setter
// that passes a value on to it.
TfrmLayerSaveAs::TfrmLayerSaveAs(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmLayerSaveAs"));
  setWindowTitle(QStringLiteral("Spara tema <%s> som ..."));
  hdrPathIn = NamedLabel(this, "hdrPathIn", QStringLiteral("Källa:"));
  lblPathIn = NamedLabel(this, "lblPathIn", QStringLiteral("<>"));
  hdrCountObj = NamedLabel(this, "hdrCountObj", QStringLiteral("Antal objekt"));
  hdrWholeTheme = NamedLabel(this, "hdrWholeTheme", QStringLiteral("Hela temat"));
  hdrCountObjSelected = NamedLabel(this, "hdrCountObjSelected", QStringLiteral("Markerade"));
  hdrCountObjVisibleExtent = NamedLabel(this, "hdrCountObjVisibleExtent", QStringLiteral("Inom kartfönstret"));
  lblCountObj = NamedLabel(this, "lblCountObj", QStringLiteral("0"));
  lblCountObjSelected = NamedLabel(this, "lblCountObjSelected", QStringLiteral("0"));
  lblCountObjVisibleExtent = NamedLabel(this, "lblCountObjVisibleExtent", QStringLiteral("0"));
  lblCountObjVisibleExtentSelected = NamedLabel(this, "lblCountObjVisibleExtentSelected", QStringLiteral("0"));
  // The tag is what rbAllClick decodes, so the numbers 1 to 4 here and the tests there must change
  // together. The four buttons share this window as parent, which makes them exclude one another
  // without a button group.
  auto radio = [this](const char *name, int tag) {
    auto *rb = Named(new QRadioButton(this), name);
    rb->setProperty("Tag", tag);
    connect(rb, &QRadioButton::clicked, this, [this, rb] { rbAllClick(rb); });
    return rb;
  };
  rbAll = radio("rbAll", 1);
  rbSelected = radio("rbSelected", 2);
  rbVisibleExtent = radio("rbVisibleExtent", 3);
  rbVisibleExtentSelected = radio("rbVisibleExtentSelected", 4);
  auto check = [this](const char *name, const QString &text) { return Named(new QCheckBox(text, this), name); };
  cbAdd2Viewer = check("cbAdd2Viewer", QStringLiteral("Visa i innehållsförteckningen"));
  cbSaveParams = check("cbSaveParams", QStringLiteral("Spara temaegenskaper (ini-fil)"));
  cbCheckGeometry = check("cbCheckGeometry", QStringLiteral("Kontrollera geometrier"));
  cbCheckGeometry->setToolTip(QStringLiteral("Kontrollerar och vid behov reparerar geometrierna"));
  cbDeleteIfExistant = check("cbDeleteIfExistant", QStringLiteral("Skriv över om filen finns"));
  btnPathOut = new QPushButton(QStringLiteral("Destination"), this);
  btnPathOut->setObjectName(QStringLiteral("btnPathOut"));
  lblPathOut = NamedLabel(this, "lblPathOut", QStringLiteral("<>"));
  hdrFormat = NamedLabel(this, "hdrFormat", QStringLiteral("Filformat:"));
  cmbFormat = new QComboBox(this);
  cmbFormat->setObjectName(QStringLiteral("cmbFormat"));
  btnCancel = new QPushButton(QStringLiteral("Avbryt"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnOk = new QPushButton(QStringLiteral("Ok"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  barStat = new TStatusBar(this);
  barStat->setObjectName(QStringLiteral("barStat"));
  panCSSelect = new QWidget(this);
  panCSSelect->setObjectName(QStringLiteral("panCSSelect"));
  // A plain object, not a dialog: it only carries the filter and title as properties, which
  // btnPathOutClick reads when it asks for a file.
  dlgSave = new QObject(this);
  dlgSave->setObjectName(QStringLiteral("dlgSave"));
  // FiFilterIndex counts these entries from 1, and cmbFormatCloseUp relies on "Alla filer" being
  // number 5. An entry added or moved here must be matched there.
  dlgSave->setProperty("Filter", QStringLiteral("Shapefiler (*.shp)|*.shp|Google (*.kml)|*.kml|GPX (*.gpx)|*.gpx|"
                                                "MapInfo (*.mif)|*.mif|Alla filer (*.*)|*.*"));
  dlgSave->setProperty("Title", QStringLiteral("Ange fil för att spara temat i"));
  // The messages are read from these hidden labels when they are shown, so btnOkClick uses
  // whatever text the labels hold by then, translated or not.
  lblPathDoneOk = HiddenText(this, "lblPathDoneOk", QStringLiteral("Sparning ok"));
  lblPathOutMissing = HiddenText(this, "lblPathOutMissing", QStringLiteral("Filnamn för destinationen måste anges"));
  lblPathOutExists = HiddenText(this, "lblPathOutExists", QStringLiteral("Destinationen finns redan"));
  lblPathOutSameAsSource =
      HiddenText(this, "lblPathOutSameAsSource", QStringLiteral("Källa och destinationen kan ej vara samma"));

  auto *grid = new QGridLayout;
  grid->addWidget(hdrPathIn, 0, 0);
  grid->addWidget(lblPathIn, 0, 1, 1, 3);
  grid->addWidget(hdrCountObj, 1, 0);
  grid->addWidget(hdrWholeTheme, 1, 1);
  grid->addWidget(hdrCountObjSelected, 1, 2);
  grid->addWidget(hdrCountObjVisibleExtent, 1, 3);
  grid->addWidget(rbAll, 2, 0);
  grid->addWidget(lblCountObj, 2, 1);
  grid->addWidget(rbSelected, 3, 0);
  grid->addWidget(lblCountObjSelected, 3, 2);
  grid->addWidget(rbVisibleExtent, 4, 0);
  grid->addWidget(lblCountObjVisibleExtent, 4, 3);
  grid->addWidget(rbVisibleExtentSelected, 5, 0);
  grid->addWidget(lblCountObjVisibleExtentSelected, 5, 3);
  grid->addWidget(cbAdd2Viewer, 6, 0, 1, 2);
  grid->addWidget(cbSaveParams, 6, 2, 1, 2);
  grid->addWidget(cbCheckGeometry, 7, 0, 1, 2);
  grid->addWidget(btnPathOut, 8, 0);
  grid->addWidget(lblPathOut, 8, 1, 1, 3);
  grid->addWidget(hdrFormat, 9, 0);
  grid->addWidget(cmbFormat, 9, 1);
  grid->addWidget(cbDeleteIfExistant, 9, 2, 1, 2);
  grid->addWidget(panCSSelect, 10, 0, 1, 4);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnOk);
  auto *column = new QVBoxLayout(this);
  column->addLayout(grid);
  column->addLayout(buttons);
  column->addWidget(barStat);

  // The choices are tied to clicked and activated, which Qt sends for the user's actions but not
  // for setChecked or setCurrentIndex. The code can therefore set the controls from the settings
  // without writing those settings back.
  connect(btnOk, &QPushButton::clicked, this, &TfrmLayerSaveAs::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnPathOut, &QPushButton::clicked, this, &TfrmLayerSaveAs::btnPathOutClick);
  connect(cmbFormat, QOverload<int>::of(&QComboBox::activated), this, [this](int) { cmbFormatCloseUp(); });
  connect(cbAdd2Viewer, &QCheckBox::clicked, this, [this](bool on) { SetAdd2Viewer(on); });
  connect(cbSaveParams, &QCheckBox::clicked, this, [this](bool on) { SetSaveParams(on); });
  connect(cbCheckGeometry, &QCheckBox::clicked, this, [this](bool on) { SetCheckGeometry(on); });
  connect(cbDeleteIfExistant, &QCheckBox::clicked, this, [this](bool on) { SetDeleteIfExistant(on); });

  // key() and the getters use zkDefs without a check, so the constructor must stop here when it is
  // null.
  if (!zkDefs) throw Exception(QStringLiteral("Internt fel: sparningen behöver programmets definitioner."));
  // FormCreate: the texts are translated as the placement store is made.
  FFormShape = new TzkShapeForm(this);
  // Taken after the translation and before a layer is named, so it keeps the "%s" pattern.
  // SetLayer fills in a copy each time; filling the title itself would leave nothing to replace
  // for a second layer.
  FsCaption = windowTitle();
  FFormShape->Open(key());
  FFormShape->Close();
  FSaveAs = std::make_unique<TzkLayerSaveAs>();
  const QString stored = zkDefs->ValueGet(key(), QStringLiteral("PathOut"), QString());
  if (!stored.isEmpty()) {
    const QFileInfo fi(stored);
    SetPathOut(fi.path() + QStringLiteral("/*.") + fi.suffix());
  }
  cbAdd2Viewer->setChecked(Add2Viewer());
  cbSaveParams->setChecked(SaveParams());
  cbCheckGeometry->setChecked(CheckGeometry());
  cbDeleteIfExistant->setChecked(DeleteIfExistant());
  // Setting the check boxes above told FSaveAs nothing, as no click was sent, so each stored
  // choice is handed over here. A new setting needs a line here too, or the save runs with its own
  // default until the user clicks.
  FSaveAs->SetAdd2Viewer(Add2Viewer());
  FSaveAs->SetSaveParams(SaveParams());
  FSaveAs->SetCheckGeometry(CheckGeometry());
  FSaveAs->SetDeleteIfExistant(DeleteIfExistant());
  FSaveAs->SetVisibleExtent(VisibleExtent());
  FSaveAs->SetSaveSelectedOnly(SaveSelectedOnly());
  FSaveAs->SetFormatVector(FormatVector());
  FSaveAs->SetFormatPixel(FormatPixel());
  // The panel is borrowed, not owned; the destructor gives it back using the same host widget.
  if (zkCSSelectPanel(zkDefs)) {
    FCSSelect = zkCSSelectPanel(zkDefs);
    FCSSelect->LendTo(panCSSelect);
  }
  // Turns the two stored flags back into one of four buttons, the reverse of rbAllClick: both
  // flags set gives rbVisibleExtentSelected, none gives rbAll.
  const bool visible = VisibleExtent(), selected = SaveSelectedOnly();
  (visible && selected ? rbVisibleExtentSelected : visible ? rbVisibleExtent : selected ? rbSelected : rbAll)
      ->setChecked(true);
}

TfrmLayerSaveAs::~TfrmLayerSaveAs() {
  // Must happen in the destructor's body, while panCSSelect still exists; Qt deletes the child
  // widgets only afterwards.
  if (FCSSelect) FCSSelect->GiveBack(panCSSelect);
  // A destructor is noexcept by default, so an exception that left it would end the program.
  try {
    FFormShape->Save(key());
    FFormShape->Close();
  } catch (const std::exception &) {
    // Settings that cannot be written are not worth stopping the close for.
  }
}

QString TfrmLayerSaveAs::key() const { return zkDefs->KeyAppForms() + QStringLiteral("\\LayerSaveAs"); }

bool TfrmLayerSaveAs::boolGet(const char *name, bool def) const {
  return zkDefs->ValueGet(key(), QString::fromLatin1(name), def);
}

// A setting is stored and handed to the save at once.
void TfrmLayerSaveAs::boolSet(const char *name, bool value, void (TzkLayerSaveAs::*saveAsSet)(const bool &)) {
  // The caller passes the matching TzkLayerSaveAs setter as a member pointer, so one function
  // keeps settings and save in step for all the yes/no choices.
  zkDefs->ValueSet(key(), QString::fromLatin1(name), value);
  (FSaveAs.get()->*saveAsSet)(value);
}

// The getters read the settings, not FSaveAs. The last argument is what a user without a stored
// value gets: true here, false for the other yes/no choices.
bool TfrmLayerSaveAs::Add2Viewer() const { return boolGet("Add2Viewer", true); }
void TfrmLayerSaveAs::SetAdd2Viewer(bool Value) { boolSet("Add2Viewer", Value, &TzkLayerSaveAs::SetAdd2Viewer); }
bool TfrmLayerSaveAs::CheckGeometry() const { return boolGet("CheckGeometry", false); }
void TfrmLayerSaveAs::SetCheckGeometry(bool Value) { boolSet("CheckGeometry", Value, &TzkLayerSaveAs::SetCheckGeometry); }
bool TfrmLayerSaveAs::DeleteIfExistant() const { return boolGet("DeleteIfExistant", false); }
void TfrmLayerSaveAs::SetDeleteIfExistant(bool Value) { boolSet("DeleteIfExistant", Value, &TzkLayerSaveAs::SetDeleteIfExistant); }
bool TfrmLayerSaveAs::SaveParams() const { return boolGet("SaveParams", false); }
void TfrmLayerSaveAs::SetSaveParams(bool Value) { boolSet("SaveParams", Value, &TzkLayerSaveAs::SetSaveParams); }
bool TfrmLayerSaveAs::SaveSelectedOnly() const { return boolGet("SaveSelectedOnly", false); }
void TfrmLayerSaveAs::SetSaveSelectedOnly(bool Value) { boolSet("SaveSelectedOnly", Value, &TzkLayerSaveAs::SetSaveSelectedOnly); }
bool TfrmLayerSaveAs::VisibleExtent() const { return boolGet("VisibleExtent", false); }
void TfrmLayerSaveAs::SetVisibleExtent(bool Value) { boolSet("VisibleExtent", Value, &TzkLayerSaveAs::SetVisibleExtent); }

TzkLayerSaveAsVectorFormat TfrmLayerSaveAs::FormatVector() const {
  // A stored number outside the enum is moved to the nearest end, so -3 gives 0 and too large a
  // number gives lsaTAB. FormatPixel does the same with lsaTIF.
  return TzkLayerSaveAsVectorFormat(std::clamp(zkDefs->ValueGet(key(), QStringLiteral("FormatVector"), 0), 0, int(lsaTAB)));
}
void TfrmLayerSaveAs::SetFormatVector(TzkLayerSaveAsVectorFormat Value) {
  zkDefs->ValueSet(key(), QStringLiteral("FormatVector"), int(Value));
  FSaveAs->SetFormatVector(Value);
}
TzkLayerSaveAsPixelFormat TfrmLayerSaveAs::FormatPixel() const {
  return TzkLayerSaveAsPixelFormat(std::clamp(zkDefs->ValueGet(key(), QStringLiteral("FormatPixel"), 0), 0, int(lsaTIF)));
}
void TfrmLayerSaveAs::SetFormatPixel(TzkLayerSaveAsPixelFormat Value) {
  zkDefs->ValueSet(key(), QStringLiteral("FormatPixel"), int(Value));
  FSaveAs->SetFormatPixel(Value);
}

// The answer comes from FSaveAs, so it changes with the format handed to it; ask again after a
// format change instead of keeping the old value.
QString TfrmLayerSaveAs::currentExt() const { return FSaveAs->Format().Ext; }

// Reads the stored destination, not the one in FSaveAs. With nothing stored, it proposes the
// export folder plus the layer's file name, or its caption when the layer has no path; with no
// layer either, the result is empty.
QString TfrmLayerSaveAs::PathOut() const {
  QString path = zkDefs->ValueGet(key(), QStringLiteral("PathOut"), QString());
  if (path.isEmpty() && Layer()) {
    const QString name = Layer()->Path().isEmpty() ? Layer()->Caption() : QFileInfo(Layer()->Path()).fileName();
    path = zkDefs->ExportDir() + QLatin1Char('/') + name;
  }
  return withExt(path, currentExt());
}

// Every new destination should come through here, as this keeps the setting, the save and the
// label together. The extension given is replaced by the current format's, and the label shows
// what FSaveAs reports back, with "<>" for empty.
void TfrmLayerSaveAs::SetPathOut(const QString &Value) {
  const QString path = withExt(Value, currentExt());
  zkDefs->ValueSet(key(), QStringLiteral("PathOut"), path);
  FSaveAs->SetPathOut(path);
  lblPathOut->setText(FSaveAs->PathOut().isEmpty() ? QStringLiteral("<>") : FSaveAs->PathOut());
}

// Fits the window to one layer. A null layer only replaces the handle and leaves the controls as
// they were.
void TfrmLayerSaveAs::SetLayer(TGIS_Layer *Value) {
  FLayer = TGIS_LayerHandle(Value);
  if (!Value) return;
  setWindowTitle(QString(FsCaption).replace(QStringLiteral("%s"), Value->Caption()));
  auto *vec = dynamic_cast<TGIS_LayerVector *>(Value);
  cmbFormat->clear();
  QString dummy;
  if (vec) {
    // Rows are added in enum order, and the row number is used as the enum value both here and in
    // cmbFormatCloseUp. That holds only while the enum starts at 0 and has no gaps; the pixel
    // formats below rest on the same rule.
    for (int f = lsaShape; f <= lsaTAB; ++f) cmbFormat->addItem(TzkLayerSaveAs::VectorFormat(TzkLayerSaveAsVectorFormat(f)).ShownAs);
    cmbFormat->setCurrentIndex(FormatVector());
    dummy = QStringLiteral("Dummy.shp");
    FSaveAs->SetLayerVec(vec);
  } else if (auto *pix = dynamic_cast<TGIS_LayerPixel *>(Value)) {
    for (int f = lsaJPG; f <= lsaTIF; ++f) cmbFormat->addItem(TzkLayerSaveAs::PixelFormat(TzkLayerSaveAsPixelFormat(f)).ShownAs);
    cmbFormat->setCurrentIndex(FormatPixel());
    dummy = QStringLiteral("Dummy.jpg");
    FSaveAs->SetLayerPix(pix);
  }
  // The dummy name is only there to give QFileInfo a file whose folder can be taken. It goes
  // straight to FSaveAs and not through SetPathOut, so it never lands in the settings.
  if (FSaveAs->PathOut().isEmpty()) FSaveAs->SetPathOut(zkDefs->ExportDir() + QLatin1Char('/') + dummy);
  const QString folder = QFileInfo(FSaveAs->PathOut()).path();
  if (!Value->Path().isEmpty()) {
    lblPathIn->setText(Value->Path());
    // The extension is added before the call because SetPathOut cuts the last suffix: "roads.v2"
    // alone would lose ".v2", while "roads.v2.shp" only has ".shp" replaced. If the folder is the
    // source's own, the result can be the source file itself, which btnOkClick refuses.
    SetPathOut(folder + QLatin1Char('/') + QFileInfo(Value->Path()).completeBaseName() + currentExt());
  } else {
    lblPathIn->setText(QStringLiteral("<>"));
    SetPathOut(folder + QLatin1Char('/') + TzkDefs::Name2FileName(Value->Caption().isEmpty() ? QStringLiteral("*") : Value->Caption()) + currentExt());
  }
  countsShow();
  const bool anySelected = FSaveAs->CountSelected() > 0;
  rbSelected->setEnabled(anySelected);
  rbVisibleExtentSelected->setEnabled(anySelected);
  // With nothing selected, the choice falls back to its counterpart without the selection, so a
  // limit to the visible extent is kept. The flag is cleared by hand because setChecked does not
  // trigger rbAllClick.
  if (!anySelected) {
    SetSaveSelectedOnly(false);
    if (rbSelected->isChecked()) rbAll->setChecked(true);
    if (rbVisibleExtentSelected->isChecked()) rbVisibleExtent->setChecked(true);
  }
  const bool raster = !vec;
  cbCheckGeometry->setEnabled(!raster);
  // A raster has no objects to count or select, so only the whole layer and the visible extent
  // remain as choices.
  for (QWidget *w : std::initializer_list<QWidget *>{hdrCountObj, hdrWholeTheme, hdrCountObjSelected, hdrCountObjVisibleExtent, lblCountObj,
                     lblCountObjSelected, lblCountObjVisibleExtent, lblCountObjVisibleExtentSelected, rbSelected,
                     rbVisibleExtentSelected})
    w->setVisible(!raster);
}

void TfrmLayerSaveAs::countsShow() {
  lblCountObj->setText(QString::number(FSaveAs->CountObj()));
  lblCountObjSelected->setText(QString::number(FSaveAs->CountSelected()));
  lblCountObjVisibleExtent->setText(QString::number(FSaveAs->CountVisibleExtent()));
  lblCountObjVisibleExtentSelected->setText(QString::number(FSaveAs->CountVisibleExtentSelected()));
}

void TfrmLayerSaveAs::cmbFormatCloseUp() {
  // An empty list reports row -1, which is taken as the first format.
  const int i = std::max(0, cmbFormat->currentIndex());
  if (FSaveAs->LayerPix())
    SetFormatPixel(TzkLayerSaveAsPixelFormat(i));
  else
    SetFormatVector(TzkLayerSaveAsVectorFormat(i));
  // The save dialog lists vector filters only; a raster's choice falls back to "all files".
  FiFilterIndex = FSaveAs->LayerPix() ? 5 : i + 1;
  // Sets the same path again only to give it the new format's extension, which is why it comes
  // after the format setters.
  SetPathOut(FSaveAs->PathOut());
}

// Splits the button into two independent flags: 1 sets none, 2 the selection, 3 the visible extent
// and 4 both.
void TfrmLayerSaveAs::rbAllClick(QRadioButton *Sender) {
  const int tag = Sender->property("Tag").toInt();
  SetVisibleExtent(tag == 3 || tag == 4);
  SetSaveSelectedOnly(tag == 2 || tag == 4);
}

void TfrmLayerSaveAs::btnPathOutClick() {
  TFileQuestion q;
  q.Caption = dlgSave->property("Title").toString();
  q.Filter = dlgSave->property("Filter").toString();
  q.FilterIndex = FiFilterIndex;
  q.DefaultExt = QStringLiteral("shp");
  const QFileInfo fi(FSaveAs->PathOut());
  // A remembered folder may have been removed since, in which case the question opens in the
  // export folder.
  q.Folder = fi.dir().exists() ? fi.path() : zkDefs->ExportDir();
  q.FileName = TzkDefs::Name2FileName(fi.fileName());
  const TFileAnswer a = Questions().SaveFile(q);
  // The answer's extension gives way to that of the format chosen in cmbFormat. A cancelled
  // question leaves the destination alone.
  if (a.Accepted && !a.Files.isEmpty()) SetPathOut(a.Files.first());
}

void TfrmLayerSaveAs::btnOkClick() {
  barStat->showMessage(QString());
  const QString out = FSaveAs->PathOut();
  // The first reason that applies wins. A destination equal to the source already exists as a
  // file, so its own message normally shows only when overwriting is ticked; the paths are
  // compared in absolute form and without regard to case.
  QString refusal;
  if (FLayer.Gone())
    refusal = QStringLiteral("Temat finns inte längre i kartan");
  else if (out.isEmpty())
    refusal = lblPathOutMissing->text();
  else if (QFileInfo::exists(out) && !cbDeleteIfExistant->isChecked())
    refusal = lblPathOutExists->text();
  else if (Layer() && !Layer()->Path().isEmpty() &&
           QFileInfo(out).absoluteFilePath().compare(QFileInfo(Layer()->Path()).absoluteFilePath(), Qt::CaseInsensitive) == 0)
    refusal = lblPathOutSameAsSource->text();
  // A refusal leaves the window open for another try. It is shown in the status bar, and only a
  // missing destination also gets a message box.
  if (!refusal.isEmpty()) {
    barStat->showMessage(refusal);
    if (out.isEmpty()) MessageDlgLocalized(refusal, mtError, {mbOK});
    return;
  }
  bool ok;
  {
    // The inner block limits the wait cursor to the save itself. The local object restores it even
    // if Execute throws, and before the message boxes below appear.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct CursorBack {
      ~CursorBack() { QApplication::restoreOverrideCursor(); }
    } cursorBack;
    // A theme freed while the window was open is left out.
    FSaveAs->LayersIn().clear();
    // The list was emptied first because a failed save keeps the window open, and a second OK
    // would otherwise add the same layers again.
    for (const TGIS_LayerHandle &h : FlstLayers)
      if (TGIS_Layer *lay = h.Layer()) FSaveAs->LayersIn().push_back(lay);
    ok = FSaveAs->Execute();
  }
  if (ok) {
    MessageDlgLocalized(lblPathDoneOk->text(), mtInformation, {mbOK});
    accept();
  } else {
    // The window stays open after a failure, so the user can read the log, change the choices and
    // try again.
    MessageDlgLocalized(FSaveAs->Log().join(QLatin1Char('\n')), mtError, {mbOK});
  }
}
