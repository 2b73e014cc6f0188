/*
 * Builds the Swedish dialog that edits a layer's style sections, and moves values between its
 * controls and a set of cloned sections. One set of controls serves whichever section current_
 * points at, so edits live in the controls until store copies them into that section. Selecting,
 * adding, moving and applying therefore call store first, then change current_, then call fillList
 * and load to show the new state; deleting skips store because the edited section goes away. Apply
 * checks the queries of the whole working set before it clears the layer's own list and refills
 * it. The constructor must run build before fillList and load, since both write to the controls.
 */
#include "kit/widgets/GisControlLegendForm.h"

#include "kit/GisException.h"
#include "kit/GisFilter.h"
#include "kit/GisLayer.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisLayerVector.h"
#include "kit/GisSymbols.h"
#include "kit/GisViewerBase.h"
#include "kit/widgets/GisControlLegend.h"
#include "kit/widgets/GisViewer.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Dynamic property that carries a colour button's ARGB value. The icon is only a picture of it, so
// reading and writing go through ButtonColor and SetButtonColor.
const char *const kColorProperty = "gisColor";

// The object name is set to the same name as the member, so a control can be found with findChild.
// Callers that store currentIndex as an enum depend on the order of items.
QComboBox *enumCombo(QWidget *parent, const char *name, const QStringList &items) {
  auto *c = new QComboBox(parent);
  c->setObjectName(QString::fromLatin1(name));
  c->addItems(items);
  return c;
}

// The position in this list is the TGIS_PenStyle value: load sets the index from the enum and
// store casts it back, so "Prickad" at index 2 is stored as TGIS_PenStyle(2). Reordering or
// inserting entries changes what a choice means; translating them does not.
const QStringList &penStyles() {
  static const QStringList s{"Hel", "Streckad", "Prickad", "Streck-prick", "Streck-prick-prick", "Ingen"};
  return s;
}
// As with the pen styles, the index is cast to and from TGIS_BrushStyle, here for both the area
// and the marker pattern. "Ingen" is index 1 in this list but index 5 among the pen styles, so the
// two lists cannot be swapped.
const QStringList &brushStyles() {
  static const QStringList s{"Fylld", "Ingen", "Vågrät", "Lodrät", "Diagonal /", "Diagonal \\", "Kors", "Diagonalkors"};
  return s;
}

// The list starts with a blank entry, which lets the user choose no symbol, followed by the
// library names. Because free text is allowed, the value is read with currentText and not by
// index.
QComboBox *symbolCombo(QWidget *parent, const char *name) {
  QStringList names{QString()};
  names << TGIS_SymbolList::LibraryNames();
  auto *c = enumCombo(parent, name, names);
  c->setEditable(true);   // a font glyph or an SVG path may be written too
  return c;
}

QLineEdit *lineEdit(QWidget *parent, const char *name) {
  auto *e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &text) {
  auto *c = new QCheckBox(text, parent);
  c->setObjectName(QString::fromLatin1(name));
  return c;
}

// QSpinBox clamps to lo..hi, so a section value outside the range is shown as the nearest limit,
// and that limit is what store later reads back.
QSpinBox *spinBox(QWidget *parent, const char *name, int lo, int hi) {
  auto *s = new QSpinBox(parent);
  s->setObjectName(QString::fromLatin1(name));
  s->setRange(lo, hi);
  return s;
}

// Scale denominators of the controls to kit scales (1e-4 = 1:10 000) and back; 0 = no limit.
int denominator(double scale) { return scale > 0 ? int(std::lround(std::min(1.0 / scale, 2e9))) : 0; }
// Inverse of denominator: 25000 gives 0.00004, and 0 stays 0 instead of dividing by zero. The spin
// boxes hold whole numbers, so a scale of 0.0003 is shown as 3333 and comes back as 1/3333.
double kitScale(int denominator) { return denominator > 0 ? 1.0 / denominator : 0; }

// Picks the entry when the text is in the list, otherwise writes it into the edit field. The
// second path needs an editable combo, which the symbol and label field combos are; it keeps a
// glyph, path or field name that the list does not offer.
void setCombo(QComboBox *c, const QString &text) {
  const int i = c->findText(text);
  if (i >= 0) c->setCurrentIndex(i);
  else c->setEditText(text);
}

// A size text of a control; false with the reason when it is not one.
bool readSize(const QLineEdit *e, const QString &what, TGIS_ParamSize &out, QString &error) {
  // The text is trimmed for parsing, but the message quotes it as typed so the user recognises it.
  if (TGIS_ParamSize::TryFromText(e->text().trimmed(), out)) return true;
  error = QStringLiteral("%1: \"%2\" är ingen storlek.").arg(what, e->text());
  return false;
}

} // namespace

// Clones each section of the layer, so editing works on objects the dialog owns and Cancel has
// nothing to undo. The layer may be null or have no section list; sections_ is then empty, load is
// skipped and Apply returns false.
TGIS_ControlLegendForm::TGIS_ControlLegendForm(TGIS_Layer *layer, TGIS_ControlLegend *legend, QWidget *parent)
    : QDialog(parent), layer_(layer), legend_(legend) {
  setObjectName(QStringLiteral("TGIS_ControlLegendForm"));
  // Set before build, which chooses the tabs by it; AddSection later uses it to create the
  // matching kind of section. A null layer gives false, so it gets the vector tabs.
  pixel_ = dynamic_cast<TGIS_LayerPixel *>(layer) != nullptr;
  if (layer && layer->ParamsList()) {
    const TGIS_ParamsList &list = *layer->ParamsList();
    for (int i = 0; i < list.Count(); ++i) sections_.push_back(list.Items(i).Clone());
    // Opens on the section the layer has selected. Apply writes the index back with SetSelected,
    // so the choice follows any adding, deleting or moving done meanwhile.
    current_ = list.Selected();
  }
  build();
  setWindowTitle(QStringLiteral("Temaegenskaper") + (layer ? QStringLiteral(" - ") + layer->Caption() : QString()));
  fillList();
  if (!sections_.empty()) load(current_);
}

TGIS_ControlLegendForm::~TGIS_ControlLegendForm() = default;

// The dialog lives on the stack for the length of exec. Accepted is reached through accept, which
// closes only after Apply has succeeded, so true means that the layer has taken the sections.
bool TGIS_ControlLegendForm::ShowLayerProperties(TGIS_Layer *layer, TGIS_ControlLegend *legend, QWidget *parent) {
  if (!layer || !layer->ParamsList()) return false;
  TGIS_ControlLegendForm dlg(layer, legend, parent);
  return dlg.exec() == QDialog::Accepted;
}

// The button is first a child of the dialog; adding it to a form layout moves it to that layout's
// page. A click opens the colour dialog with the current colour and its alpha.
QToolButton *TGIS_ControlLegendForm::colorButton(const char *name) {
  auto *b = new QToolButton(this);
  b->setObjectName(QString::fromLatin1(name));
  b->setMinimumWidth(48);
  connect(b, &QToolButton::clicked, this, [this, b] {
    const QColor c = QColorDialog::getColor(QColor::fromRgba(ButtonColor(b).ARGB), this, QString(),
                                            QColorDialog::ShowAlphaChannel);
    // A cancelled colour dialog returns an invalid colour, and the button then keeps the one it
    // had.
    if (c.isValid()) SetButtonColor(b, TGIS_Color(c.rgba()));
  });
  return b;
}

// A button that has not been given a colour yields 0, because a missing property converts to 0.
// Load sets the buttons of a vector section before store reads them.
TGIS_Color TGIS_ControlLegendForm::ButtonColor(const QToolButton *button) {
  return TGIS_Color(button->property(kColorProperty).toUInt());
}

// Sets the value and the swatch together, so what the user sees is what store will read. Setting
// the property alone would leave the old swatch showing.
void TGIS_ControlLegendForm::SetButtonColor(QToolButton *button, TGIS_Color color) {
  button->setProperty(kColorProperty, uint(color.ARGB));
  QPixmap swatch(32, 14);
  swatch.fill(QColor::fromRgba(color.ARGB));
  button->setIcon(swatch);
  button->setIconSize(swatch.size());
}

// Creates the controls of both layer kinds, whatever the layer is, so no control pointer is left
// unset; only the pages that fit the layer become tabs. It reads layer_ and pixel_, so both must
// be set before it runs.
void TGIS_ControlLegendForm::build() {
  auto *root = new QVBoxLayout(this);
  auto *body = new QHBoxLayout();
  root->addLayout(body, 1);

  auto *left = new QVBoxLayout();
  lstSections = new QListWidget(this);
  lstSections->setObjectName(QStringLiteral("lstSections"));
  left->addWidget(lstSections, 1);
  auto *buttons = new QHBoxLayout();
  btnAdd = new QPushButton(QStringLiteral("Lägg till"), this);
  btnDelete = new QPushButton(QStringLiteral("Ta bort"), this);
  btnUp = new QPushButton(QStringLiteral("Upp"), this);
  btnDown = new QPushButton(QStringLiteral("Ned"), this);
  for (QPushButton *b : {btnAdd, btnDelete, btnUp, btnDown}) {
    // In a QDialog, Enter can press an auto-default button. Turning this off keeps Enter in a text
    // field from adding, deleting or moving a section.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  left->addLayout(buttons);
  body->addLayout(left);
  connect(btnAdd, &QPushButton::clicked, this, &TGIS_ControlLegendForm::AddSection);
  connect(btnDelete, &QPushButton::clicked, this, &TGIS_ControlLegendForm::DeleteSection);
  connect(btnUp, &QPushButton::clicked, this, [this] { MoveSection(-1); });
  connect(btnDown, &QPushButton::clicked, this, [this] { MoveSection(1); });
  // Reacts to the user's choice of row only. The loading_ test drops the signals that fillList
  // causes, and row >= 0 drops the -1 that means no current row.
  connect(lstSections, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!loading_ && row >= 0) SelectSection(row);
  });

  tabs = new QTabWidget(this);
  tabs->setObjectName(QStringLiteral("tabs"));
  body->addWidget(tabs, 1);

  auto *general = new QWidget(tabs);
  auto *gf = new QFormLayout(general);
  chkVisible = checkBox(general, "chkVisible", QStringLiteral("Synlig"));
  edtQuery = lineEdit(general, "edtQuery");
  edtLegend = lineEdit(general, "edtLegend");
  spnMinScale = spinBox(general, "spnMinScale", 0, 2000000000);
  spnMaxScale = spinBox(general, "spnMaxScale", 0, 2000000000);
  // QSpinBox shows the special text in place of the number at its minimum, here 0, which is also
  // how denominator expresses no limit. The upper bound equals the 2e9 cap in denominator and
  // still fits an int.
  for (QSpinBox *s : {spnMinScale, spnMaxScale}) {
    s->setPrefix(QStringLiteral("1:"));
    s->setSpecialValueText(QStringLiteral("ingen gräns"));
  }
  gf->addRow(chkVisible);
  gf->addRow(QStringLiteral("Villkor"), edtQuery);
  gf->addRow(QStringLiteral("Legendtext"), edtLegend);
  gf->addRow(QStringLiteral("Minsta skala"), spnMinScale);
  gf->addRow(QStringLiteral("Största skala"), spnMaxScale);
  tabs->addTab(general, QStringLiteral("Allmänt"));

  // The index is cast to and from TGIS_MarkerStyle, so the order of these texts must follow that
  // enum.
  const QStringList markerStyles{"Kvadrat", "Cirkel", "Kryss", "Diagonalkryss", "Triangel upp",
                                 "Triangel ned", "Triangel vänster", "Triangel höger"};
  // Row by row from the top left, three to a row: "Nere vänster" is index 6, the first of the
  // third row. The index is stored as TGIS_LabelPosition.
  const QStringList positions{"Uppe vänster", "Uppe mitten", "Uppe höger", "Mitten vänster", "Mitten",
                              "Mitten höger", "Nere vänster", "Nere mitten", "Nere höger"};

  auto *area = new QWidget(tabs);
  auto *af = new QFormLayout(area);
  btnAreaColor = colorButton("btnAreaColor");
  cmbAreaPattern = enumCombo(area, "cmbAreaPattern", brushStyles());
  btnAreaOutlineColor = colorButton("btnAreaOutlineColor");
  edtAreaOutlineWidth = lineEdit(area, "edtAreaOutlineWidth");
  cmbAreaOutlineStyle = enumCombo(area, "cmbAreaOutlineStyle", penStyles());
  cmbAreaSymbol = symbolCombo(area, "cmbAreaSymbol");
  edtAreaSymbolSize = lineEdit(area, "edtAreaSymbolSize");
  chkAreaLegend = checkBox(area, "chkAreaLegend", QStringLiteral("Visa i legenden"));
  af->addRow(QStringLiteral("Färg"), btnAreaColor);
  af->addRow(QStringLiteral("Mönster"), cmbAreaPattern);
  af->addRow(QStringLiteral("Kantfärg"), btnAreaOutlineColor);
  af->addRow(QStringLiteral("Kantbredd"), edtAreaOutlineWidth);
  af->addRow(QStringLiteral("Kantstil"), cmbAreaOutlineStyle);
  af->addRow(QStringLiteral("Symbol"), cmbAreaSymbol);
  af->addRow(QStringLiteral("Symbolstorlek"), edtAreaSymbolSize);
  af->addRow(chkAreaLegend);

  auto *line = new QWidget(tabs);
  auto *lf = new QFormLayout(line);
  btnLineColor = colorButton("btnLineColor");
  edtLineWidth = lineEdit(line, "edtLineWidth");
  cmbLineStyle = enumCombo(line, "cmbLineStyle", penStyles());
  btnLineOutlineColor = colorButton("btnLineOutlineColor");
  edtLineOutlineWidth = lineEdit(line, "edtLineOutlineWidth");
  cmbLineSymbol = symbolCombo(line, "cmbLineSymbol");
  edtLineSymbolGap = lineEdit(line, "edtLineSymbolGap");
  edtLineSmartSize = lineEdit(line, "edtLineSmartSize");
  chkLineLegend = checkBox(line, "chkLineLegend", QStringLiteral("Visa i legenden"));
  lf->addRow(QStringLiteral("Färg"), btnLineColor);
  lf->addRow(QStringLiteral("Bredd"), edtLineWidth);
  lf->addRow(QStringLiteral("Stil"), cmbLineStyle);
  lf->addRow(QStringLiteral("Kantfärg"), btnLineOutlineColor);
  lf->addRow(QStringLiteral("Kantbredd"), edtLineOutlineWidth);
  lf->addRow(QStringLiteral("Symbol"), cmbLineSymbol);
  lf->addRow(QStringLiteral("Symbolavstånd"), edtLineSymbolGap);
  lf->addRow(QStringLiteral("Minsta storlek (pixlar)"), edtLineSmartSize);
  lf->addRow(chkLineLegend);

  auto *marker = new QWidget(tabs);
  auto *mf = new QFormLayout(marker);
  cmbMarkerStyle = enumCombo(marker, "cmbMarkerStyle", markerStyles);
  edtMarkerSize = lineEdit(marker, "edtMarkerSize");
  btnMarkerColor = colorButton("btnMarkerColor");
  cmbMarkerPattern = enumCombo(marker, "cmbMarkerPattern", brushStyles());
  btnMarkerOutlineColor = colorButton("btnMarkerOutlineColor");
  edtMarkerOutlineWidth = lineEdit(marker, "edtMarkerOutlineWidth");
  cmbMarkerSymbol = symbolCombo(marker, "cmbMarkerSymbol");
  chkMarkerLegend = checkBox(marker, "chkMarkerLegend", QStringLiteral("Visa i legenden"));
  mf->addRow(QStringLiteral("Stil"), cmbMarkerStyle);
  mf->addRow(QStringLiteral("Storlek"), edtMarkerSize);
  mf->addRow(QStringLiteral("Färg"), btnMarkerColor);
  mf->addRow(QStringLiteral("Mönster"), cmbMarkerPattern);
  mf->addRow(QStringLiteral("Kantfärg"), btnMarkerOutlineColor);
  mf->addRow(QStringLiteral("Kantbredd"), edtMarkerOutlineWidth);
  mf->addRow(QStringLiteral("Symbol"), cmbMarkerSymbol);
  mf->addRow(chkMarkerLegend);

  auto *labels = new QWidget(tabs);
  auto *tf = new QFormLayout(labels);
  chkLabelsVisible = checkBox(labels, "chkLabelsVisible", QStringLiteral("Visa etiketter"));
  cmbLabelsField = enumCombo(labels, "cmbLabelsField", {QString()});
  cmbLabelsField->setEditable(true);
  // Only a vector layer has fields to offer. The combo is editable, so a section naming a field
  // that is not listed still shows it and keeps it when stored.
  if (auto *v = dynamic_cast<TGIS_LayerVector *>(layer_))
    for (int i = 0; i < v->Fields().Count(); ++i) cmbLabelsField->addItem(v->FieldInfo(i).Name);
  edtLabelsValue = lineEdit(labels, "edtLabelsValue");
  edtLabelsFont = lineEdit(labels, "edtLabelsFont");
  spnLabelsFontSize = spinBox(labels, "spnLabelsFontSize", 1, 200);
  btnLabelsFontColor = colorButton("btnLabelsFontColor");
  cmbLabelsPosition = enumCombo(labels, "cmbLabelsPosition", positions);
  chkLabelsAllocator = checkBox(labels, "chkLabelsAllocator", QStringLiteral("Undvik överlapp"));
  chkLabelsDuplicates = checkBox(labels, "chkLabelsDuplicates", QStringLiteral("Tillåt dubbletter"));
  chkLabelsLegend = checkBox(labels, "chkLabelsLegend", QStringLiteral("Visa i legenden"));
  tf->addRow(chkLabelsVisible);
  tf->addRow(QStringLiteral("Fält"), cmbLabelsField);
  tf->addRow(QStringLiteral("Text"), edtLabelsValue);
  tf->addRow(QStringLiteral("Typsnitt"), edtLabelsFont);
  tf->addRow(QStringLiteral("Storlek"), spnLabelsFontSize);
  tf->addRow(QStringLiteral("Textfärg"), btnLabelsFontColor);
  tf->addRow(QStringLiteral("Placering"), cmbLabelsPosition);
  tf->addRow(chkLabelsAllocator);
  tf->addRow(chkLabelsDuplicates);
  tf->addRow(chkLabelsLegend);

  auto *pixel = new QWidget(tabs);
  auto *pf = new QFormLayout(pixel);
  spnBrightness = spinBox(pixel, "spnBrightness", -100, 100);
  spnContrast = spinBox(pixel, "spnContrast", -100, 100);
  chkAntialias = checkBox(pixel, "chkAntialias", QStringLiteral("Utjämning"));
  chkPixelLegend = checkBox(pixel, "chkPixelLegend", QStringLiteral("Visa i legenden"));
  pf->addRow(QStringLiteral("Ljusstyrka"), spnBrightness);
  pf->addRow(QStringLiteral("Kontrast"), spnContrast);
  pf->addRow(chkAntialias);
  pf->addRow(chkPixelLegend);

  // The pages left out are still children of the tab widget and would be drawn over it when it is
  // shown, so they are hidden explicitly. They are kept, not deleted, because their controls
  // remain members of the dialog.
  if (pixel_) {
    tabs->addTab(pixel, QStringLiteral("Raster"));
    for (QWidget *w : {area, line, marker, labels}) w->hide();
  } else {
    tabs->addTab(area, QStringLiteral("Yta"));
    tabs->addTab(line, QStringLiteral("Linje"));
    tabs->addTab(marker, QStringLiteral("Punkt"));
    tabs->addTab(labels, QStringLiteral("Etiketter"));
    pixel->hide();
  }

  lblError = new QLabel(this);
  lblError->setObjectName(QStringLiteral("lblError"));
  lblError->setStyleSheet(QStringLiteral("color: #b00000"));
  lblError->setWordWrap(true);
  root->addWidget(lblError);
  auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Avbryt"));
  // This reaches the overridden accept, so OK runs Apply before closing. Cancel goes straight to
  // reject and the clones are dropped with the dialog.
  connect(box, &QDialogButtonBox::accepted, this, &TGIS_ControlLegendForm::accept);
  connect(box, &QDialogButtonBox::rejected, this, &TGIS_ControlLegendForm::reject);
  root->addWidget(box);
}

// Rebuilds the list from the stored sections, not from the controls, so callers store first if a
// changed legend text or query is to show. It also puts the highlighted row back on current_,
// which SelectSection uses to refuse a change of row.
void TGIS_ControlLegendForm::fillList() {
  // Without this guard setCurrentRow would signal a row change, SelectSection would find index
  // equal to current_ and call fillList again, without end.
  loading_ = true;
  lstSections->clear();
  for (int i = 0; i < SectionCount(); ++i) {
    const TGIS_ParamsSection &s = Section(i);
    // The number is the position counted from 1, followed by the legend text or, failing that, the
    // query. A second section with no legend and the query "POP > 1000" reads "2 POP > 1000".
    QString text = QStringLiteral("%1").arg(i + 1);
    if (!s.Legend.isEmpty()) text += QStringLiteral(" ") + s.Legend;
    else if (!s.Query.isEmpty()) text += QStringLiteral(" ") + s.Query;
    lstSections->addItem(text);
  }
  lstSections->setCurrentRow(current_);
  btnDelete->setEnabled(SectionCount() > 1);
  btnUp->setEnabled(current_ > 0);
  // With three sections, current_ = 2 gives 3 < 3, so Down is off for the last one; Up is off at
  // 0. MoveSection checks the same limits itself.
  btnDown->setEnabled(current_ + 1 < SectionCount());
  loading_ = false;
}

// Overwrites the controls without saving what they held, so the caller must already have stored or
// given up the previous section. It does not change current_; callers pass current_ so that a
// later store goes to the section being shown. An index outside the working set throws, as Section
// uses at().
void TGIS_ControlLegendForm::load(int index) {
  const TGIS_ParamsSection &s = Section(index);
  chkVisible->setChecked(s.Visible);
  edtQuery->setText(s.Query);
  edtLegend->setText(s.Legend);
  spnMinScale->setValue(denominator(s.MinScale));
  spnMaxScale->setValue(denominator(s.MaxScale));
  if (const auto *p = dynamic_cast<const TGIS_ParamsSectionPixel *>(&s)) {
    spnBrightness->setValue(p->Pixel.Brightness);
    spnContrast->setValue(p->Pixel.Contrast);
    chkAntialias->setChecked(p->Pixel.Antialias);
    chkPixelLegend->setChecked(p->Pixel.ShowLegend);
  }
  const auto *v = dynamic_cast<const TGIS_ParamsSectionVector *>(&s);
  // A pixel section ends here, leaving the hidden vector controls as they were; store skips them
  // for such a section too.
  if (!v) return;
  SetButtonColor(btnAreaColor, v->Area.Color);
  cmbAreaPattern->setCurrentIndex(int(v->Area.Pattern));
  SetButtonColor(btnAreaOutlineColor, v->Area.OutlineColor);
  edtAreaOutlineWidth->setText(v->Area.OutlineWidth.AsText());
  cmbAreaOutlineStyle->setCurrentIndex(int(v->Area.OutlineStyle));
  setCombo(cmbAreaSymbol, v->Area.Symbol);
  edtAreaSymbolSize->setText(v->Area.SymbolSize.AsText());
  chkAreaLegend->setChecked(v->Area.ShowLegend);

  SetButtonColor(btnLineColor, v->Line.Color);
  edtLineWidth->setText(v->Line.Width.AsText());
  cmbLineStyle->setCurrentIndex(int(v->Line.Style));
  SetButtonColor(btnLineOutlineColor, v->Line.OutlineColor);
  edtLineOutlineWidth->setText(v->Line.OutlineWidth.AsText());
  setCombo(cmbLineSymbol, v->Line.Symbol);
  edtLineSymbolGap->setText(v->Line.SymbolGap.AsText());
  edtLineSmartSize->setText(v->Line.SmartSize.AsText());
  chkLineLegend->setChecked(v->Line.ShowLegend);

  cmbMarkerStyle->setCurrentIndex(int(v->Marker.Style));
  edtMarkerSize->setText(v->Marker.Size.AsText());
  SetButtonColor(btnMarkerColor, v->Marker.Color);
  cmbMarkerPattern->setCurrentIndex(int(v->Marker.Pattern));
  SetButtonColor(btnMarkerOutlineColor, v->Marker.OutlineColor);
  edtMarkerOutlineWidth->setText(v->Marker.OutlineWidth.AsText());
  setCombo(cmbMarkerSymbol, v->Marker.Symbol);
  chkMarkerLegend->setChecked(v->Marker.ShowLegend);

  chkLabelsVisible->setChecked(v->Labels.Visible);
  setCombo(cmbLabelsField, v->Labels.Field);
  edtLabelsValue->setText(v->Labels.Value);
  edtLabelsFont->setText(v->Labels.FontName);
  spnLabelsFontSize->setValue(v->Labels.FontSize);
  SetButtonColor(btnLabelsFontColor, v->Labels.FontColor);
  cmbLabelsPosition->setCurrentIndex(int(v->Labels.Position));
  chkLabelsAllocator->setChecked(v->Labels.Allocator);
  chkLabelsDuplicates->setChecked(v->Labels.Duplicates);
  chkLabelsLegend->setChecked(v->Labels.ShowLegend);
}

// Counterpart of load: a value added to one must be added to the other, or it is lost when the
// user changes section. The query is not checked here, so a section with an unfinished query can
// be left and returned to; Apply does that check.
bool TGIS_ControlLegendForm::store(int index, QString &error) {
  TGIS_ParamsSection &s = Section(index);
  // Sizes first, into a copy, so a wrong text leaves the section as it was.
  std::unique_ptr<TGIS_ParamsSection> copy = s.Clone();
  copy->Visible = chkVisible->isChecked();
  copy->Query = edtQuery->text().trimmed();
  copy->Legend = edtLegend->text();
  copy->MinScale = kitScale(spnMinScale->value());
  copy->MaxScale = kitScale(spnMaxScale->value());
  if (auto *p = dynamic_cast<TGIS_ParamsSectionPixel *>(copy.get())) {
    p->Pixel.Brightness = spnBrightness->value();
    p->Pixel.Contrast = spnContrast->value();
    p->Pixel.Antialias = chkAntialias->isChecked();
    p->Pixel.ShowLegend = chkPixelLegend->isChecked();
  }
  if (auto *v = dynamic_cast<TGIS_ParamsSectionVector *>(copy.get())) {
    // Stops at the first text that is not a size, so error names one field at a time. Sizes
    // already read went into the copy, which is dropped on this return.
    if (!readSize(edtAreaOutlineWidth, QStringLiteral("Ytans kantbredd"), v->Area.OutlineWidth, error) ||
        !readSize(edtAreaSymbolSize, QStringLiteral("Ytans symbolstorlek"), v->Area.SymbolSize, error) ||
        !readSize(edtLineWidth, QStringLiteral("Linjens bredd"), v->Line.Width, error) ||
        !readSize(edtLineOutlineWidth, QStringLiteral("Linjens kantbredd"), v->Line.OutlineWidth, error) ||
        !readSize(edtLineSymbolGap, QStringLiteral("Linjens symbolavstånd"), v->Line.SymbolGap, error) ||
        !readSize(edtLineSmartSize, QStringLiteral("Linjens minsta storlek"), v->Line.SmartSize, error) ||
        !readSize(edtMarkerSize, QStringLiteral("Punktens storlek"), v->Marker.Size, error) ||
        !readSize(edtMarkerOutlineWidth, QStringLiteral("Punktens kantbredd"), v->Marker.OutlineWidth, error))
      return false;
    // Nothing from here on reports an error. Fixed lists are read by index and cast to their enum,
    // while editable combos are read as text because their value need not be in the list.
    v->Area.Color = ButtonColor(btnAreaColor);
    v->Area.Pattern = TGIS_BrushStyle(cmbAreaPattern->currentIndex());
    v->Area.OutlineColor = ButtonColor(btnAreaOutlineColor);
    v->Area.OutlineStyle = TGIS_PenStyle(cmbAreaOutlineStyle->currentIndex());
    v->Area.Symbol = cmbAreaSymbol->currentText().trimmed();
    v->Area.ShowLegend = chkAreaLegend->isChecked();
    v->Line.Color = ButtonColor(btnLineColor);
    v->Line.Style = TGIS_PenStyle(cmbLineStyle->currentIndex());
    v->Line.OutlineColor = ButtonColor(btnLineOutlineColor);
    v->Line.Symbol = cmbLineSymbol->currentText().trimmed();
    v->Line.ShowLegend = chkLineLegend->isChecked();
    v->Marker.Style = TGIS_MarkerStyle(cmbMarkerStyle->currentIndex());
    v->Marker.Color = ButtonColor(btnMarkerColor);
    v->Marker.Pattern = TGIS_BrushStyle(cmbMarkerPattern->currentIndex());
    v->Marker.OutlineColor = ButtonColor(btnMarkerOutlineColor);
    v->Marker.Symbol = cmbMarkerSymbol->currentText().trimmed();
    v->Marker.ShowLegend = chkMarkerLegend->isChecked();
    v->Labels.Visible = chkLabelsVisible->isChecked();
    v->Labels.Field = cmbLabelsField->currentText().trimmed();
    v->Labels.Value = edtLabelsValue->text();
    v->Labels.FontName = edtLabelsFont->text().trimmed();
    v->Labels.FontSize = spnLabelsFontSize->value();
    v->Labels.FontColor = ButtonColor(btnLabelsFontColor);
    v->Labels.Position = TGIS_LabelPosition(cmbLabelsPosition->currentIndex());
    v->Labels.Allocator = chkLabelsAllocator->isChecked();
    v->Labels.Duplicates = chkLabelsDuplicates->isChecked();
    v->Labels.ShowLegend = chkLabelsLegend->isChecked();
  }
  // Assigns into the object that sections_ already holds, so references to the section stay valid
  // and the order is untouched.
  s.Assign(*copy);
  return true;
}

// A blank query means no condition and passes. Both the parsing and the field test sit inside the
// try, so an Exception from either becomes the message. For a layer that is not a vector layer
// only the syntax is checked.
bool TGIS_ControlLegendForm::checkQuery(const TGIS_ParamsSection &section, QString &error) const {
  if (section.Query.trimmed().isEmpty()) return true;
  try {
    const auto filter = TGIS_Filter::Parse(section.Query);
    if (const auto *v = dynamic_cast<const TGIS_LayerVector *>(layer_))
      filter->CheckFields([v](const QString &name) { return v->FindField(name) >= 0; });
  } catch (const Exception &e) {
    error = QStringLiteral("Villkoret \"%1\" kan inte användas: %2").arg(section.Query, e.Message());
    return false;
  }
  return true;
}

void TGIS_ControlLegendForm::SelectSection(int index) {
  // Nothing to switch to, but the list is still rebuilt so that its highlighted row agrees with
  // current_.
  if (index < 0 || index >= SectionCount() || index == current_) {
    fillList();
    return;
  }
  QString error;
  if (!store(current_, error)) {
    lblError->setText(error);
    fillList();   // stays on the section with the wrong text
    return;
  }
  lblError->clear();
  // Must come after store: until then the controls hold the old section's values, and storing
  // under the new index would overwrite the wrong section.
  current_ = index;
  fillList();
  load(current_);
}

void TGIS_ControlLegendForm::AddSection() {
  QString error;
  // With no sections there is nothing to save, and store would fail on the index. When a size is
  // wrong nothing is added and the controls keep the text for correction.
  if (!sections_.empty() && !store(current_, error)) {
    lblError->setText(error);
    return;
  }
  std::unique_ptr<TGIS_ParamsSection> fresh;
  // The kind has to match the layer, because load and store choose which controls to use by the
  // section's actual type.
  if (pixel_) fresh = std::make_unique<TGIS_ParamsSectionPixel>();
  else fresh = std::make_unique<TGIS_ParamsSectionVector>();
  sections_.push_back(std::move(fresh));
  current_ = SectionCount() - 1;
  fillList();
  load(current_);
}

// Drops the current section together with any edits still in the controls, which is why a wrong
// size text does not block it.
void TGIS_ControlLegendForm::DeleteSection() {
  if (SectionCount() <= 1) return;   // a layer always keeps one section
  sections_.erase(sections_.begin() + current_);
  // The section that followed takes over the index; after the last one is removed the new last is
  // chosen. Of three sections, deleting index 2 leaves two and gives min(2, 1) = 1, while deleting
  // index 0 stays at 0.
  current_ = std::min(current_, SectionCount() - 1);
  lblError->clear();
  fillList();
  load(current_);
}

void TGIS_ControlLegendForm::MoveSection(int delta) {
  const int to = current_ + delta;
  if (to < 0 || to >= SectionCount()) return;
  QString error;
  // Saves before the swap, while current_ still names the section that the controls belong to.
  if (!store(current_, error)) {
    lblError->setText(error);
    return;
  }
  // Only the pointers change place. current_ then follows the moved section: from 2 with delta -1
  // it becomes 1, so pressing Up again moves the same section on to 0.
  std::swap(sections_[size_t(current_)], sections_[size_t(to)]);
  current_ = to;
  fillList();
  load(current_);
}

// Everything that can be refused is tested before list.Clear, so a wrong size or query leaves the
// layer's sections as they were. The working copy remains afterwards, so it can be called again
// while the dialog is open.
bool TGIS_ControlLegendForm::Apply() {
  if (!layer_ || !layer_->ParamsList() || sections_.empty()) return false;
  QString error;
  if (!store(current_, error)) {
    lblError->setText(error);
    return false;
  }
  for (int i = 0; i < SectionCount(); ++i) {
    if (!checkQuery(Section(i), error)) {
      // Brings the failing section into view, since it may not be the one shown. The message is
      // set after this call because SelectSection clears lblError when it changes section.
      SelectSection(i);
      lblError->setText(error);
      return false;
    }
  }
  TGIS_ParamsList &list = *layer_->ParamsList();
  // The loop below counts on one section being left after Clear, so it adds only from the second
  // on: three sections take two Add calls. Items(i) must exist before Assign fills it.
  list.Clear();
  for (int i = 0; i < SectionCount(); ++i) {
    if (i > 0) list.Add();
    list.Items(i).Assign(Section(i));
  }
  list.SetSelected(current_);
  // The styles affect the drawn map, so all of it is redrawn. A layer that is in no viewer has
  // nothing to redraw.
  if (TGIS_ViewerBase *viewer = layer_->Viewer()) viewer->InvalidateWholeMap();
  // A scroll area paints its content on the viewport, so the update has to go there and not to the
  // control itself.
  if (legend_) legend_->viewport()->update();
  lblError->clear();
  return true;
}

// When Apply fails the dialog stays open with the reason in lblError and the edits still in place.
void TGIS_ControlLegendForm::accept() {
  if (Apply()) QDialog::accept();
}
