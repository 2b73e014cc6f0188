/*
 * Shows one layer's visibility, transparency and property files and writes changes straight to the
 * layer, so Ok only closes the dialog. The constructor builds the controls and connects them to
 * their handlers, and SetLayer fills them from a layer. The handlers that work on the layer fetch
 * it through Layer() each time and do nothing when it is null. Most changes end in repaintLayer,
 * while finer settings are passed on to two other dialogs.
 */
#include "map/widgets/FLayerProps.h"

#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "core/widgets/zkShapeForm.h"
#include "kit/GisLayer.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisParams.h"
#include "kit/GisViewerBase.h"
#include "kit/widgets/GisControlLegend.h"
#include "kit/widgets/GisControlLegendForm.h"
#include "kit/widgets/GisViewer.h"
#include "map/widgets/FTransparentZones.h"
#include "platform/widgets/FormBuild.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// The panel caption as a label above its content.
QWidget *captionPanel(QWidget *parent, const char *name, const QString &caption, QVBoxLayout *&content) {
  auto *pan = new QWidget(parent);
  pan->setObjectName(QString::fromLatin1(name));
  // The layout is handed back through content, so that the caller can add its widgets below the
  // caption.
  content = new QVBoxLayout(pan);
  content->setContentsMargins(0, 0, 0, 0);
  content->addWidget(new QLabel(caption, pan));
  return pan;
}

}  // namespace

TfrmLayerProps::TfrmLayerProps(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmLayerProps"));
  setWindowTitle(QStringLiteral("Specialinställning av temaegenskaper"));
  resize(440, 360);

  panTop = Named(new QWidget(this), "panTop");
  lblPath = NamedLabel(panTop, "lblPath", QString());
  cbActive = Named(new QCheckBox(QStringLiteral("Synlig"), panTop), "cbActive");
  auto *top = new QVBoxLayout(panTop);
  top->setContentsMargins(0, 0, 0, 0);
  top->addWidget(lblPath);
  top->addWidget(cbActive);

  QVBoxLayout *transp = nullptr;
  panTransparency = captionPanel(this, "panTransparency", QStringLiteral("   Genomskinlighet (transparens):"), transp);
  tbTransp = Named(new QSlider(Qt::Horizontal, panTransparency), "tbTransp");
  tbTransp->setRange(0, 100);
  tbTransp->setTickInterval(10);
  tbTransp->setTickPosition(QSlider::TicksBelow);
  transp->addWidget(tbTransp);

  QVBoxLayout *ini = nullptr;
  panIni = captionPanel(this, "panIni", QStringLiteral("   Temaegenskapsfil (*.ini):"), ini);
  lbInis = Named(new QListWidget(panIni), "lbInis");
  btnIniActivate = Named(new QPushButton(QStringLiteral("Aktivera"), panIni), "btnIniActivate");
  btnSaveAsDefault = Named(new QPushButton(QStringLiteral("Spara som standard"), panIni), "btnSaveAsDefault");
  // Push buttons in a dialog take the Enter key when they have focus. Turning that off leaves
  // Enter to the Ok button.
  for (QPushButton *b : {btnIniActivate, btnSaveAsDefault}) b->setAutoDefault(false);
  auto *iniRow = new QHBoxLayout();
  iniRow->addWidget(lbInis, 1);
  auto *iniButtons = new QVBoxLayout();
  iniButtons->addWidget(btnIniActivate);
  iniButtons->addWidget(btnSaveAsDefault);
  iniButtons->addStretch(1);
  iniRow->addLayout(iniButtons);
  ini->addLayout(iniRow, 1);

  panBottom = Named(new QWidget(this), "panBottom");
  lblStatus = NamedLabel(panBottom, "lblStatus", QString());
  btnLayerProperties = Named(new QToolButton(panBottom), "btnLayerProperties");
  btnLayerProperties->setText(QStringLiteral("Temaegenskaper"));
  btnRasterColors = Named(new QToolButton(panBottom), "btnRasterColors");
  btnRasterColors->setText(QStringLiteral("Raster färger/genomskinlighet"));
  btnOk = Named(new QPushButton(QStringLiteral("Ok"), panBottom), "btnOk");
  btnOk->setDefault(true);
  auto *bottom = new QHBoxLayout(panBottom);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->addWidget(lblStatus, 1);
  bottom->addWidget(btnLayerProperties);
  bottom->addWidget(btnRasterColors);
  bottom->addWidget(btnOk);

  auto *column = new QVBoxLayout(this);
  column->addWidget(panTop);
  column->addWidget(panTransparency);
  // Only this panel stretches, so extra height goes to the list of property files.
  column->addWidget(panIni, 1);
  column->addWidget(panBottom);

  // clicked comes only from the user, so setChecked in SetLayer does not call the handler.
  // valueChanged below also comes from setValue, which is why SetLayer blocks the slider's
  // signals.
  connect(cbActive, &QCheckBox::clicked, this, [this] { cbActiveClick(); });
  connect(tbTransp, &QSlider::valueChanged, this, [this] { tbTranspChange(); });
  connect(btnIniActivate, &QPushButton::clicked, this, [this] { btnIniActivateClick(); });
  connect(lbInis, &QListWidget::itemDoubleClicked, this, [this] { btnIniActivateClick(); });
  connect(btnSaveAsDefault, &QPushButton::clicked, this, [this] { btnSaveAsDefaultClick(); });
  connect(btnLayerProperties, &QToolButton::clicked, this, [this] { btnLayerPropertiesClick(); });
  connect(btnRasterColors, &QToolButton::clicked, this, [this] { btnRasterColorsClick(); });
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

  FFormShape = new TzkShapeForm(this);
  // Reads the saved placement under the same key that the destructor saves to. Without the
  // definitions object it is neither read nor saved.
  if (zkDefs) FFormShape->Open(zkDefs->KeyApp() + KeySuffix);
  FFormShape->Close();
  StatusSet(QString());
  // Comes last because it uses the controls built above; null puts them in the state for no layer.
  SetLayer(nullptr);
}

TfrmLayerProps::~TfrmLayerProps() {
  // An exception that left a destructor would end the program, so failures stop here.
  try {
    if (zkDefs) FFormShape->Save(zkDefs->KeyApp() + KeySuffix);
    FFormShape->Close();
  } catch (const std::exception &) {
    // A placement that cannot be written is not worth stopping the close for.
  }
}

void TfrmLayerProps::StatusSet(const QString &sText) { lblStatus->setText(QStringLiteral("  ") + sText); }

QStringList TfrmLayerProps::InisOf(const QString &sLayerPath) {
  const QFileInfo fi(sLayerPath);
  const QString base = fi.completeBaseName();
  // Every name starts with an empty string, so without this test all property files in the folder
  // would match.
  if (base.isEmpty()) return {};
  // Compared by hand rather than as a wildcard, so that a name with "[" or "?" stays literal.
  QStringList result;
  // The match is on the start of the name: for "roads.shp" it takes "roads.ini", "Roads_night.ini"
  // and also "roads2.ini", but not "myroads.ini".
  const QStringList all = QDir(fi.path()).entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (const QString &name : all)
    if (name.startsWith(base, Qt::CaseInsensitive) && name.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive))
      result << name;
  return result;
}

void TfrmLayerProps::SetLayer(TGIS_Layer *Value) {
  FLayer = TGIS_LayerHandle(Value);
  // Emptied first, so that no files of the previous layer remain when the new one is null or has
  // no path.
  lbInis->clear();
  if (Value) {
    const QString path = Value->FilePath();
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
      // The middle of a long path is cut out, which keeps its start and the file name readable.
      // The tooltip has the whole path.
      const QString shown = QFontMetrics(lblPath->font()).elidedText(QDir::toNativeSeparators(path), Qt::ElideMiddle, 360);
      lblPath->setText(QStringLiteral("%1 (%2)").arg(Value->Caption(), shown));
      lblPath->setToolTip(path);
    } else {
      lblPath->setText(Value->Caption());
      lblPath->setToolTip(QString());
    }
    cbActive->setChecked(Value->Active());
    {
      // Without the block, setValue would call tbTranspChange. A layer value of 120 would stop at
      // the slider's limit of 100 and be written back as 100 merely by showing the layer.
      const QSignalBlocker block(tbTransp);
      tbTransp->setValue(Value->Transparency());
    }
    if (!path.isEmpty()) InisFill();
  } else {
    lblPath->clear();
  }
  // The cast also gives null for a null layer, so the button is on for raster layers only.
  btnRasterColors->setEnabled(dynamic_cast<TGIS_LayerPixel *>(Value) != nullptr);
}

void TfrmLayerProps::InisFill() {
  lbInis->clear();
  // A layer whose path is not an existing file gets an empty list.
  if (Layer() && QFileInfo(Layer()->FilePath()).isFile()) lbInis->addItems(InisOf(Layer()->FilePath()));
}

void TfrmLayerProps::repaintLayer() const {
  // A layer that is in no viewer has nothing to repaint.
  if (Layer() && Layer()->Viewer()) Layer()->Viewer()->InvalidateWholeMap();
}

void TfrmLayerProps::cbActiveClick() {
  if (!Layer() || Layer()->Active() == cbActive->isChecked()) return;
  Layer()->SetActive(cbActive->isChecked());
  repaintLayer();
}

void TfrmLayerProps::tbTranspChange() {
  // Equal values are skipped, which saves a repaint of the whole map. During a drag the handler
  // runs for each new value, so the map follows the slider.
  if (!Layer() || Layer()->Transparency() == tbTransp->value()) return;
  Layer()->SetTransparency(tbTransp->value());
  repaintLayer();
}

void TfrmLayerProps::btnIniActivateClick() {
  if (!Layer() || !zkDefs) return;
  const QListWidgetItem *item = lbInis->currentItem();
  if (!item) return;
  // The list holds bare file names, so the layer's folder is put in front again.
  const QString path = QFileInfo(Layer()->FilePath()).path() + '/' + item->text();
  // Sections the file does not define must go.
  if (Layer()->ParamsList()) Layer()->ParamsList()->Clear();
  zkDefs->AssignLayerProp(path, Layer());
  repaintLayer();
}

void TfrmLayerProps::btnSaveAsDefaultClick() {
  // The owner must set OnSaveAsDefault before the button is used; a click without it throws
  // instead of passing unnoticed.
  if (!OnSaveAsDefault) throw std::logic_error("TfrmLayerProps: nobody saves the theme's default look");
  OnSaveAsDefault();
}

void TfrmLayerProps::btnLayerPropertiesClick() {
  if (!Layer()) return;
  // The legend is looked for in the window that holds the map viewer. It stays null when there is
  // no viewer or no legend, and the dialog is opened with that null.
  TGIS_ControlLegend *legend = nullptr;
  QWidget *main = zkDefs && zkDefs->ViewerWnd() ? zkDefs->ViewerWnd()->window() : nullptr;
  if (main) legend = main->findChild<TGIS_ControlLegend *>();
  TGIS_ControlLegendForm::ShowLayerProperties(Layer(), legend, this);
}

void TfrmLayerProps::btnRasterColorsClick() {
  // Tested again although SetLayer disables the button for other layers, since the layer is
  // fetched anew at the click.
  auto *pix = dynamic_cast<TGIS_LayerPixel *>(Layer());
  if (!pix) return;
  TfrmTransparentZones frm(this);
  try {
    // The layer is loaded before the dialog is shown. If that throws, the user gets the message
    // and the dialog never opens.
    frm.SetLayerPix(pix);
  } catch (const Exception &e) {
    MessageDlgLocalized(e.Message(), mtError, {mbOK});
    return;
  }
  frm.exec();
}
