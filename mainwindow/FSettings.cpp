/*
 * Builds the settings dialog in code, fills its fields from the stored settings, and writes them
 * back when the user saves. Data goes from zkDefs, zkRBPDefs and the secrets store through
 * LoadSettings into the widgets, and returns through SaveIfValid, SaveSettings and serversSave.
 * Saving hangs on done: an accepted close is first checked by FormCloseQuery, and a refusal keeps
 * the dialog open with a message in the status bar. The refused field is remembered in FMsgField,
 * so that a change in it takes the message away again. Two things act outside that path: the
 * height model path waits in FsDTM until Save, while the result of the OpenGL test is stored at
 * once.
 */
#include "mainwindow/FSettings.h"

#include "arcgis/widgets/FArcGISLogin.h"
#include "core/zkConnectionObject.h"
#include "core/zkDefs.h"
#include "core/zkLanguage.h"
#include "core/zkMessages.h"
#include "core/zkSettingsPlaces.h"
#include "collars/zkWRAMIni.h"
#include "gps/zkBrownianBridges.h"
#include "gps/zkG7ToWin.h"
#include "gps/widgets/zkVideoFrames.h"
#include "plan/zkRBPDefs.h"
#include "core/widgets/zkShapeForm.h"
#include "kit/GisLayerFactory.h"
#include "plan/zkSameByar.h"
#include "platform/Exception.h"
#include "platform/Questions.h"
#include "platform/Registry.h"
#include "platform/Secrets.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/ModalRun.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QUrl>
#include <QValidator>
#include <QVBoxLayout>

namespace {

// The first item of the sameby box. Other methods know it by its index 0, not by this text.
const QString kNoSameBy = QStringLiteral("<Ingen vald>");
// This text and kRT90 are also what SaveSettings compares the box with to choose the EPSG code, so
// box and comparison must go on using the same constants.
const QString kSweRef = QStringLiteral("SweRef 99 TM");
const QString kRT90 = QStringLiteral("RT90");
const QString kDTMNone = QStringLiteral("Klicka här för att ange höjdmodell");
// Placeholder of the empty password field when a password is stored: it tells that there is one
// without showing it.
const QString kSaved = QStringLiteral("(sparat)");
const QString kLanguageAtRestart = QStringLiteral("Språket byts helt när Mirvalo startas om; vissa fönster byter redan nu.");
// Used both when the port is read and when it is compared before writing, so that an unset port
// shown as 21 and left alone is not written.
constexpr int kFTPPortDefault = 21;
constexpr int kZFactDefault = 500;
constexpr int kGPSWaitMax = 24 * 3600;  // a day, in seconds

// Works on a copy of the label's present font, so its family and size survive the pointer coming
// and going.
void emphasize(QLabel *label, bool on) {
  QFont f = label->font();
  f.setBold(on);
  f.setUnderline(on);
  label->setFont(f);
}

// Empty when zkDefs is not there or no address is stored; the constructor then hides the link
// label.
QString supportURL() {
  return zkDefs ? zkDefs->ValueGet(zkDefs->KeyAppSettings(), TfrmSettings::SupportURLValueName(), QString())
                : QString();
}

// The sameby chosen in the box, by the external id its item holds; null for "<Ingen vald>" and
// for an id the samebyar list no longer has.
TzkSameBy *sameByChosen(const QComboBox *cmb) {
  // Index 0 is "<Ingen vald>" and -1 an empty box; both give no sameby, and so does a null
  // samebyar list. The lookup is made afresh at each call, so no pointer is held between filling
  // the box and saving.
  TzkSameByar *byar = cmb->currentIndex() > 0 && zkRBPDefs ? zkRBPDefs->SameByar() : nullptr;
  const QString extId = cmb->currentData().toString();
  return byar && !extId.isEmpty() ? byar->Find(extId) : nullptr;
}

// A file server is named by its host alone: no scheme, path, account or ":port" (the port has its
// own box); an address with two or more colons is an IPv6 one.
bool ftpHostIsPlain(const QString &host) {
  for (const QChar c : host)
    if (c.isSpace() || c == u'/' || c == u'@') return false;
  return true;
}

// A setting of the servers' group, written only when it changed.
void valueUpdate(const QString &name, const QString &value) {
  // A value that was never stored reads as a null string, which equals an empty one, so an empty
  // field does not create an entry.
  if (zkDefs->ValueGet(zkDefs->KeyAppSettings(), name, QString()) != value)
    zkDefs->ValueSet(zkDefs->KeyAppSettings(), name, value);
}

// The outside programs' text settings, by the stored key the commands read.
struct ProgramSetting {
  // A pointer to the member, not to a widget, so one table serves whichever dialog object is
  // loading or saving.
  QLineEdit *TfrmSettings::*Edit;
  QString Key;
};
// LoadSettings and serversSave both walk this table, so a text setting added here is read and
// written without further code. The wait for the GPS program is a number with rules of its own and
// is handled apart from it.
std::vector<ProgramSetting> programSettings() {
  return {{&TfrmSettings::edtGPSTransferProgram, TG7ToWin::SettingProgram()},
          {&TfrmSettings::edtGPSTransferProgramArgs, TG7ToWin::SettingProgramArgs()},
          {&TfrmSettings::edtWRAMFetchProgram, TzkWRAMIni::SettingProgram()},
          {&TfrmSettings::edtWRAMFetchProgramArgs, TzkWRAMIni::SettingProgramArgs()},
          {&TfrmSettings::edtVideoExe, TzkVideoFrames::SettingProgram()},
          {&TfrmSettings::edtRScriptExe, TBrownianBridges::SettingRScript()}};
}

// The form's scroll area: it asks for the whole form's height but needs only a few rows, so that
// on a low screen the form scrolls while Spara, Avbryt and the status bar stay in the window.
class FormScrollArea : public QScrollArea {
public:
  using QScrollArea::QScrollArea;
  // QScrollArea limits its own hint to a size derived from the font, which would open the window
  // too small. This one passes on the form's full hint plus frame and scroll bar; the constructor
  // then cuts it to the screen.
  QSize sizeHint() const override {
    if (!widget()) return QScrollArea::sizeHint();
    return widget()->sizeHint() + QSize(2 * frameWidth() + verticalScrollBar()->sizeHint().width(), 2 * frameWidth());
  }
  // The height is counted in text rows: with a font 16 pixels high, 8 rows give 128 pixels. The
  // width is not allowed to shrink in the same way because the horizontal scroll bar is switched
  // off.
  QSize minimumSizeHint() const override {
    if (!widget()) return QScrollArea::minimumSizeHint();
    // As wide as the form needs with the scroll bar beside it: nothing is ever cut at the side.
    return QSize(widget()->minimumSizeHint().width() + 2 * frameWidth() + verticalScrollBar()->sizeHint().width(),
                 kFormRowsAtLeast * fontMetrics().height());
  }

private:
  static constexpr int kFormRowsAtLeast = 8;
};

// Inside the scrolling form a drop-down or number box takes the wheel only once the user has
// clicked or tabbed into it; otherwise the wheel scrolls the form, so scrolling past a field never
// changes what Spara stores.
class WheelOnlyWhenFocused : public QObject {
public:
  // The area is also the filter's parent, so the filter goes away together with the area it points
  // to.
  explicit WheelOnlyWhenFocused(QScrollArea *area) : QObject(area), FArea(area) {}
  // Call it after setWidget and after the form is filled: it walks the children the area's widget
  // has at that moment, and a box added later would keep its ordinary wheel behaviour.
  static void Install(QScrollArea *area) {
    auto *filter = new WheelOnlyWhenFocused(area);
    for (QWidget *w : area->widget()->findChildren<QWidget *>())
      if (qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)) {
        // By default these boxes take focus from the wheel itself, which would make hasFocus true
        // before the filter looks. StrongFocus leaves clicking and tabbing as the ways in.
        w->setFocusPolicy(Qt::StrongFocus);
        w->installEventFilter(filter);
      }
  }
  bool eventFilter(QObject *watched, QEvent *event) override {
    auto *w = qobject_cast<QWidget *>(watched);
    // A box that has focus gets its wheel event as usual.
    if (event->type() != QEvent::Wheel || !w || w->hasFocus()) return false;
    // The event is handed to the scroll bar and then swallowed by returning true; without that the
    // box would change its value as well as scroll the form.
    QCoreApplication::sendEvent(FArea->verticalScrollBar(), event);
    return true;
  }

private:
  QScrollArea *FArea;
};

// A wait that never ends is stored as -1; 0 is no wait and is not offered.
class WaitSpinBox : public QSpinBox {
public:
  using QSpinBox::QSpinBox;
  // Steps over 0 in the direction of travel: up from -1 lands on 0 and goes on to 1, down from 1
  // lands on 0 and goes on to -1. A larger step that ends on 0, such as 10 down from 10, is moved
  // on in the same way.
  void stepBy(int steps) override {
    QSpinBox::stepBy(steps);
    if (value() == 0) setValue(steps > 0 ? 1 : -1);
  }

protected:
  QValidator::State validate(QString &input, int &pos) const override {
    const QValidator::State state = QSpinBox::validate(input, pos);
    // Intermediate lets a typed 0 stand in the box while the user goes on typing, but does not let
    // it become the value. If it is left so, the spin box falls back to its previous value.
    return state == QValidator::Acceptable && valueFromText(input) == 0 ? QValidator::Intermediate : state;
  }
};

// A whole number in the box, else nothing.
std::optional<int> zFactOf(const QLineEdit *edit) {
  // Blanks around the number are allowed: " 250 " gives 250, while "2.5", "250 %" and an empty box
  // give nothing. The range is not looked at here.
  bool ok = false;
  const int v = edit->text().trimmed().toInt(&ok);
  return ok ? std::optional<int>(v) : std::nullopt;
}

}  // namespace

// Builds the widgets, connects them, sizes the window and then loads the values. zkDefs and
// zkRBPDefs must exist before the dialog is made, since loading uses them without asking.
TfrmSettings::TfrmSettings(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmSettings"));
  setWindowTitle(QStringLiteral("Inställningar för Mirvalo"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  auto *layout = new QVBoxLayout(this);
  scrForm = Named(new FormScrollArea(this), "scrForm");
  scrForm->setFrameShape(QFrame::NoFrame);
  // The body follows the width of the viewport, so fields grow with the window. With the
  // horizontal bar off there is no way to reach a cut-off side, which is why FormScrollArea's
  // least width counts in the vertical bar.
  scrForm->setWidgetResizable(true);
  scrForm->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *body = Named(new QWidget(scrForm), "pnlForm");
  auto *form = new QFormLayout(body);
  // A little room on the right keeps the fields clear of the scroll bar.
  form->setContentsMargins(0, 0, std::max(form->horizontalSpacing(), 0), 0);
  layout->addWidget(scrForm, 1);

  // The widgets are made with the dialog as parent, but adding their row to the form moves them
  // under the body. That is what makes them scroll and lets WheelOnlyWhenFocused find them among
  // the body's children.
  hdrBLandTyp = NamedLabel(this, "hdrBLandTyp", QStringLiteral("Användarnamn:"));
  edtName = Named(new QLineEdit(this), "edtName");
  form->addRow(hdrBLandTyp, edtName);
  hdrSameBy = NamedLabel(this, "hdrSameBy", QStringLiteral("Sameby:"));
  cmbSameBy = Named(new QComboBox(this), "cmbSameBy");
  form->addRow(hdrSameBy, cmbSameBy);
  hdrServer = NamedLabel(this, "hdrServer", QStringLiteral("Mirvalo-server:"));
  auto *serverRow = new QHBoxLayout;
  cbServer = Named(new QCheckBox(this), "cbServer");
  relServer = NamedLabel(this, "relServer", QStringLiteral("Mirvalo-servern ansvarar för replikeringen inom samebyn"));
  serverRow->addWidget(cbServer);
  serverRow->addWidget(relServer, 1);
  form->addRow(hdrServer, serverRow);
  Label1 = NamedLabel(this, "Label1", QStringLiteral("Referenssystem:"));
  cmbRefSys = Named(new QComboBox(this), "cmbRefSys");
  // LoadSettings picks by position, SweRef as 0 and RT90 as 1, so the order matters as well as the
  // texts.
  cmbRefSys->addItems({kSweRef, kRT90});
  form->addRow(Label1, cmbRefSys);
  Label2 = NamedLabel(this, "Label2", QStringLiteral("Vid start av Mirvalo:"));
  cmbStartMode = Named(new QComboBox(this), "cmbStartMode");
  // The index is cast to and from TzkStartMode, so the order of these texts must follow the values
  // of that enum. A new choice put in the middle would change the meaning of settings already
  // stored.
  cmbStartMode->addItems({QStringLiteral("Visa tom karta"), QStringLiteral("Lägg till Min Sameby"),
                          QStringLiteral("Öppna föregående projekt"), QStringLiteral("Låt mig välja vid uppstart"),
                          QStringLiteral("Lägg till publika data")});
  form->addRow(Label2, cmbStartMode);
  hdrRunMode = NamedLabel(this, "hdrRunMode", QStringLiteral("Programläge:"));
  cmbRunMode = Named(new QComboBox(this), "cmbRunMode");
  // Index 1 is the extended mode, both when loading and when saving.
  cmbRunMode->addItems(
      {QStringLiteral("Standardläge - färre funktioner"), QStringLiteral("Utökat läge - fler funktioner")});
  form->addRow(hdrRunMode, cmbRunMode);

  btnDirectXTest = Named(new QPushButton(QStringLiteral("Testa 3D-stöd: OpenGL"), this), "btnDirectXTest");
  const QString url = supportURL();
  // The address is read once for the label's text and visibility; a click reads it again through
  // supportURL.
  lblURLDirectX = NamedLabel(this, "lblURLDirectX", QStringLiteral("Ladda ner 3D-stöd från ") + url);
  lblURLDirectX->setVisible(!url.isEmpty());
  lblURLDirectX->setCursor(Qt::PointingHandCursor);
  form->addRow(btnDirectXTest, lblURLDirectX);
  pan3dSupport = Named(new QWidget(this), "pan3dSupport");
  auto *panForm = new QFormLayout(pan3dSupport);
  panForm->setContentsMargins(0, 0, 0, 0);
  hdrDTM = NamedLabel(pan3dSupport, "hdrDTM", QStringLiteral("Höjdmodell:"));
  lblDTM = NamedLabel(pan3dSupport, "lblDTM", kDTMNone);
  lblDTM->setCursor(Qt::PointingHandCursor);
  panForm->addRow(hdrDTM, lblDTM);
  hdtZFact = NamedLabel(pan3dSupport, "hdtZFact", QStringLiteral("Höjdförstärkning (%):"));
  auto *zRow = new QHBoxLayout;
  edtZFact = Named(new QLineEdit(pan3dSupport), "edtZFact");
  udZFact = Named(new QSpinBox(pan3dSupport), "udZFact");
  udZFact->setRange(50, 2000);
  udZFact->setSingleStep(50);
  // Only the arrows of the up-down show; the number is typed in the box beside it.
  udZFact->setFixedWidth(udZFact->sizeHint().height());
  zRow->addWidget(edtZFact);
  zRow->addWidget(udZFact);
  panForm->addRow(hdtZFact, zRow);
  form->addRow(pan3dSupport);
  // The arrows write to the text box through valueChanged, and typing reaches the spin box through
  // textEdited. textEdited is sent for the user's own editing and not for setText, so the two do
  // not call each other in a circle.
  connect(udZFact, &QSpinBox::valueChanged, this, [this](int v) { edtZFact->setText(QString::number(v)); });
  connect(edtZFact, &QLineEdit::textEdited, this, [this] {
    // While 1500 is typed, "1" and "15" lie below 50 and leave the spin box as it was; "150" and
    // then "1500" are taken over. The arrows thus go on from the last number within the range.
    if (const std::optional<int> v = zFactOf(edtZFact); v && *v >= udZFact->minimum() && *v <= udZFact->maximum()) {
      // Without the blocker the spin box would write its number back while the user types: "0250"
      // would turn into "250" under the cursor.
      const QSignalBlocker block(udZFact);
      udZFact->setValue(*v);
    }
  });

  cbUseGoogleMaps = Named(new QCheckBox(QStringLiteral("Google Maps"), this), "cbUseGoogleMaps");
  cbUseOSM = Named(new QCheckBox(QStringLiteral("Open Street  Map"), this), "cbUseOSM");
  cbUseLMTopoWeb = Named(new QCheckBox(QStringLiteral("TopoWebb (LM)"), this), "cbUseLMTopoWeb");
  cbUseVidezizozaWMS = Named(new QCheckBox(QStringLiteral("Videzizoza WMS"), this), "cbUseVidezizozaWMS");
  cbUseLMHistorto60 = Named(new QCheckBox(QStringLiteral("Historiska ortofoton 1960 (LM)"), this), "cbUseLMHistorto60");
  for (QCheckBox *cb : {cbUseGoogleMaps, cbUseOSM, cbUseLMTopoWeb, cbUseVidezizozaWMS, cbUseLMHistorto60})
    form->addRow(cb);
  hdrLMApiToken = NamedLabel(this, "hdrLMApiToken", QStringLiteral("API-nyckel för Lantmäteriet (LMApiToken):"));
  edtLMApiToken = Named(new QLineEdit(this), "edtLMApiToken");
  edtLMApiToken->setEchoMode(QLineEdit::Password);
  form->addRow(hdrLMApiToken, edtLMApiToken);
  cbCopyRightMaps = Named(new QCheckBox(QStringLiteral("Visa copyright-text:"), this), "cbCopyRightMaps");
  edtCopyRightMaps = Named(new QLineEdit(this), "edtCopyRightMaps");
  edtCopyRightMaps->setToolTip(QStringLiteral("Dubbelklicka för att ange standardtext"));
  form->addRow(cbCopyRightMaps, edtCopyRightMaps);
  lblVclStyle = NamedLabel(this, "lblVclStyle", QStringLiteral("Färgscheman:"));
  cmbVclStyles = Named(new QComboBox(this), "cmbVclStyles");
  form->addRow(lblVclStyle, cmbVclStyles);

  // The sameby's servers: the plan server and the file server with its account, which the backup
  // and the file fetcher use, and the authority of a server with a certificate of its own.
  lblLanguage = NamedLabel(this, "lblLanguage", QStringLiteral("Språk:"));
  cmbLanguage = Named(new QComboBox(this), "cmbLanguage");
  // The language's value is kept as item data and looked up by it, so unlike the start modes these
  // items may change order.
  cmbLanguage->addItem(TzkLanguage::LangString(blSwedish), int(blSwedish));
  cmbLanguage->addItem(TzkLanguage::LangString(blEnglish), int(blEnglish));
  lblLanguageRestart = NamedLabel(this, "lblLanguageRestart", kLanguageAtRestart);
  lblLanguageRestart->setWordWrap(true);
  auto *langRow = new QHBoxLayout;
  langRow->addWidget(cmbLanguage);
  langRow->addWidget(lblLanguageRestart, 1);
  form->addRow(lblLanguage, langRow);

  // Two pages: the sameby's servers and the outside programs some commands start.
  tabPages = Named(new QTabWidget(this), "tabPages");
  auto *servers = Named(new QWidget(tabPages), "tsServers");
  tabPages->addTab(servers, QStringLiteral("Samebyns servrar"));
  auto *serversForm = new QFormLayout(servers);
  edtHostArcGISRelay = Named(new QLineEdit(servers), "edtHostArcGISRelay");
  edtHostArcGISRelay->setToolTip(QStringLiteral("Värdnamnet på planens ArcGIS-server, till exempel gis.sameby.se"));
  serversForm->addRow(NamedLabel(servers, "hdrHostArcGISRelay", QStringLiteral("Planens server (HostArcGISRelay):")),
                      edtHostArcGISRelay);
  edtFTPHost = Named(new QLineEdit(servers), "edtFTPHost");
  edtFTPHost->setToolTip(QStringLiteral("Värdnamnet på filservern, utan \"ftp://\"; en port skriven som namn:port hamnar i portens ruta"));
  edtFTPPort = Named(new QSpinBox(servers), "edtFTPPort");
  // The port numbers that can be connected to; 0 is left out.
  edtFTPPort->setRange(1, 65535);
  auto *ftpRow = new QHBoxLayout;
  ftpRow->addWidget(edtFTPHost, 1);
  ftpRow->addWidget(NamedLabel(servers, "hdrFTPPort", QStringLiteral("Port:")));
  ftpRow->addWidget(edtFTPPort);
  serversForm->addRow(NamedLabel(servers, "hdrFTPHost", QStringLiteral("Filserver (FTPHost):")), ftpRow);
  edtFTPUserName = Named(new QLineEdit(servers), "edtFTPUserName");
  serversForm->addRow(NamedLabel(servers, "hdrFTPUserName", QStringLiteral("Användarnamn på filservern:")), edtFTPUserName);
  edtFTPPassword = Named(new QLineEdit(servers), "edtFTPPassword");
  edtFTPPassword->setEchoMode(QLineEdit::Password);
  serversForm->addRow(NamedLabel(servers, "hdrFTPPassword", QStringLiteral("Lösenord på filservern:")), edtFTPPassword);
  // Without a desktop keyring the user is told where the passwords are kept.
  lblSecretsStore = NamedLabel(servers, "lblSecretsStore", QString());
  lblSecretsStore->setWordWrap(true);
  // The text is fetched once, when the dialog is built; an empty one hides the label. Its height
  // is kept right by eventFilter.
  lblSecretsStore->setText(SecretsStoreText());
  lblSecretsStore->setVisible(!lblSecretsStore->text().isEmpty());
  serversForm->addRow(lblSecretsStore);
  edtHostCAFile = Named(new QLineEdit(servers), "edtHostCAFile");
  edtHostCAFile->setToolTip(
      QStringLiteral("Certifikatet (PEM) för den utfärdare som signerat samebyns egna servrar; tomt när servrarna har "
                     "ett allmänt betrott certifikat"));
  btnHostCAFile = Named(new QPushButton(QStringLiteral("..."), servers), "btnHostCAFile");
  auto *caRow = new QHBoxLayout;
  caRow->addWidget(edtHostCAFile, 1);
  caRow->addWidget(btnHostCAFile);
  serversForm->addRow(NamedLabel(servers, "hdrHostCAFile", QStringLiteral("Egen CA-fil (HostCAFile):")), caRow);

  auto *programs = Named(new QWidget(tabPages), "tsPrograms");
  tabPages->addTab(programs, zkSettingsPlaces::Programs());
  auto *programsForm = new QFormLayout(programs);
  // A program's field has a button to choose the file; an empty field means the program's own
  // search (the program folder, or the PATH).
  const auto programRow = [&](QLineEdit *&edit, QPushButton *&button, const char *name, const QString &caption) {
    edit = Named(new QLineEdit(programs), name);
    button = Named(new QPushButton(QStringLiteral("..."), programs), (QByteArray(name) + "Browse").constData());
    auto *row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(button);
    QLabel *label = NamedLabel(programs, (QByteArray(name) + "Caption").constData(), caption + u':');
    label->setBuddy(edit);
    programsForm->addRow(label, row);
    // The capture copies the pointer just assigned, not the reference, so the click still has its
    // field after this helper has gone out of scope.
    connect(button, &QPushButton::clicked, this, [this, edit, caption] { programChoose(edit, caption); });
  };
  const auto argsRow = [&](QLineEdit *&edit, const char *name, const QString &caption) {
    edit = Named(new QLineEdit(programs), name);
    QLabel *label = NamedLabel(programs, (QByteArray(name) + "Caption").constData(), caption + u':');
    label->setBuddy(edit);
    programsForm->addRow(label, edit);
  };
  programRow(edtGPSTransferProgram, btnGPSTransferProgram, "edtGPSTransferProgram",
             zkSettingsPlaces::GPSTransferProgram());
  argsRow(edtGPSTransferProgramArgs, "edtGPSTransferProgramArgs", zkSettingsPlaces::GPSTransferProgramArgs());
  edtGPSTransferTimeOut = Named(new WaitSpinBox(programs), "edtGPSTransferTimeOut");
  // A spin box shows its special text for its minimum, so "Ingen gräns" stands for -1. Changing
  // the minimum would move that text to another value.
  edtGPSTransferTimeOut->setRange(-1, kGPSWaitMax);
  edtGPSTransferTimeOut->setSpecialValueText(QStringLiteral("Ingen gräns"));
  QLabel *timeOutLabel =
      NamedLabel(programs, "edtGPSTransferTimeOutCaption", zkSettingsPlaces::GPSTransferTimeOut() + u':');
  timeOutLabel->setBuddy(edtGPSTransferTimeOut);
  programsForm->addRow(timeOutLabel, edtGPSTransferTimeOut);
  programRow(edtWRAMFetchProgram, btnWRAMFetchProgram, "edtWRAMFetchProgram", zkSettingsPlaces::WRAMFetchProgram());
  argsRow(edtWRAMFetchProgramArgs, "edtWRAMFetchProgramArgs", zkSettingsPlaces::WRAMFetchProgramArgs());
  programRow(edtVideoExe, btnVideoExe, "edtVideoExe", zkSettingsPlaces::VideoExe());
  programRow(edtRScriptExe, btnRScriptExe, "edtRScriptExe", zkSettingsPlaces::RScriptExe());
  form->addRow(tabPages);
  // The body gets its layout and rows before it is handed to the scroll area, and the wheel filter
  // comes after, since it starts from the area's widget.
  scrForm->setWidget(body);
  WheelOnlyWhenFocused::Install(scrForm);

  auto *buttons = new QHBoxLayout;
  btnSave = Named(new QPushButton(QStringLiteral("&Spara"), this), "btnSave");
  btnCancel = Named(new QPushButton(QStringLiteral("&Avbryt"), this), "btnCancel");
  btnSave->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(btnSave);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  barStat = Named(new QStatusBar(this), "barStat");
  barStat->setSizeGripEnabled(false);
  layout->addWidget(barStat);

  // accept and reject both end in done, where saving is decided; nothing is stored by the button's
  // own connection.
  connect(btnSave, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnDirectXTest, &QPushButton::clicked, this, &TfrmSettings::btnDirectXTestClick);
  connect(cmbVclStyles, &QComboBox::activated, this, &TfrmSettings::cmbVclStylesChange);
  connect(btnHostCAFile, &QPushButton::clicked, this, &TfrmSettings::btnHostCAFileClick);
  // These are the fields that refuse can be called with; a new check on another field needs it
  // added here, or its message stays after the field is mended. textChanged is used rather than
  // textEdited so that the arrows and the file button count as changes too.
  for (QLineEdit *edit : {edtName, edtZFact, edtLMApiToken, edtFTPHost, edtHostCAFile})
    connect(edit, &QLineEdit::textChanged, this, [this, edit](const QString &text) {
      // A name made of blanks is still missing.
      if (FMsgField != edit || (edit == edtName && text.trimmed().isEmpty())) return;
      FMsgField = nullptr;
      barStat->clearMessage();
    });
  // A QLabel sends no click signal, so clicks and hovering are picked up in eventFilter.
  for (QWidget *w : {static_cast<QWidget *>(lblURLDirectX), static_cast<QWidget *>(lblDTM)}) w->installEventFilter(this);
  edtCopyRightMaps->installEventFilter(this);
  // A wrapped label nested in the servers' box gets no height of its own from the window's size:
  // each width it is given sets the least height its lines need, and the window grows to it.
  lblSecretsStore->installEventFilter(this);

  if (QScreen *screen = QGuiApplication::primaryScreen()) {
    // As high as the whole form, or as the screen with room for a title bar (the window manager's
    // may be higher than the style's, up to about 40 px); the form scrolls.
    const QRect work = screen->availableGeometry();
    // The window is centred, so what is held back is split above and below; taking the title bar's
    // height twice leaves one whole for the top. With a work area 1040 high and a 30 pixel title
    // bar, room is 1040 - 2 * 40 = 960, which leaves 40 above the window.
    const int room = work.height() - 2 * std::max(40, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
    const QSize wanted = sizeHint();
    // The least height wins over the screen's room, so a very low screen still gets the eight
    // rows, the buttons and the status bar.
    resize(wanted.width(), std::max(std::min(wanted.height(), room), minimumSizeHint().height()));
    move(work.center() - rect().center());
  }

  // FormCreate.
  FFormShape = new TzkShapeForm(this);
  FFormShape->Open(zkDefs->KeyAppSettingsForm());
  FFormShape->Close();
  // Comes last, as it writes to the widgets created above and relies on their ranges and
  // connections.
  LoadSettings();
}

// Runs while the dialog and its widgets still exist, and saves to the same key that the
// constructor opened.
TfrmSettings::~TfrmSettings() {
  // FormDestroy.
  FFormShape->Save(zkDefs->KeyAppSettingsForm());
  FFormShape->Close();
}

// "Windows" is left out because StyleName turns that name into Fusion: chosen here, it would not
// give the look it names.
QStringList TfrmSettings::StyleNames() {
  QStringList names;
  for (const QString &key : QStyleFactory::keys())
    if (key.compare(QStringLiteral("Windows"), Qt::CaseInsensitive) != 0) names << key;
  return names;
}

// Upper and lower case do not matter for the one name that is translated, so "windows" also gives
// "Fusion"; other names pass through unchanged.
QString TfrmSettings::StyleName(const QString &sStored) {
  // The scheme of a fresh installation is called "Windows"; here that look is Fusion.
  if (sStored.compare(QStringLiteral("Windows"), Qt::CaseInsensitive) == 0) return QStringLiteral("Fusion");
  return sStored;
}

// Puts the stored values into the widgets. Where a stored value has no matching choice the aim is
// to show that without changing it, so that Save does not replace a setting the user left alone.
void TfrmSettings::LoadSettings() {
  // 1.
  const int epsg = zkDefs->RefSysEPSG();
  // A code other than 2400 and 3006 gives -1, an empty box, whose text matches neither name in
  // SaveSettings.
  cmbRefSys->setCurrentIndex(epsg == 2400 ? 1 : epsg == 3006 ? 0 : -1);
  // 2.
  cmbStartMode->setCurrentIndex(int(zkRBPDefs->StartMode()));
  // 3.
  const TzkRunMode mode = zkRBPDefs->RunMode();
  // Four stored modes are shown as two choices. The other half, with or without a sameby, is
  // worked out again from the sameby box when saving.
  cmbRunMode->setCurrentIndex(mode == rmExtended || mode == rmExtendedWithSameBy ? 1 : 0);
  // 4.
  cbUseGoogleMaps->setChecked(zkDefs->UseGoogleMaps());
  cbUseOSM->setChecked(zkDefs->UseOSM());
  cbUseLMTopoWeb->setChecked(zkDefs->UseLMTopoWeb());
  cbUseVidezizozaWMS->setChecked(zkDefs->UseVidezizozaWMS());
  cbUseLMHistorto60->setChecked(zkDefs->UseLMHistorto60());
  edtLMApiToken->setText(zkDefs->LMApiToken());
  edtName->setText(zkDefs->UserName());
  cbServer->setChecked(zkRBPDefs->IsServer());
  // 5.
  cmbSameBy->clear();
  // Must be the first item: the rest of the code reads index 0 as no sameby.
  cmbSameBy->addItem(kNoSameBy);
  TzkSameBy *current = zkRBPDefs->SameBy();
  if (TzkSameByar *byar = zkRBPDefs->SameByar()) {
    for (int i = 0; i < byar->Count(); ++i) {
      TzkSameBy *by = byar->ItemsGet(i);
      // An entry whose IntId is 0 is not offered as a choice.
      if (by->IntId() == 0) continue;
      // The text is for the user; sameByChosen finds the entry by the ExtId stored as the item's
      // data.
      cmbSameBy->addItem(QStringLiteral("%1 (%2)").arg(by->Namn(), by->ExtId()), by->ExtId());
      if (by == current) cmbSameBy->setCurrentIndex(cmbSameBy->count() - 1);
    }
  }
  if (!current) cmbSameBy->setCurrentIndex(0);
  // 6.
  pan3dSupportShow(zkDefs->Is3DSupported());
  // 7.
  FsDTM = zkRBPDefs->DTM();
  // The label may show the prompt instead of a path, so the path itself is kept in FsDTM and saved
  // from there.
  lblDTM->setText(FsDTM.isEmpty() ? kDTMNone : FsDTM);
  // The order matters. A stored 30 is raised to 50 by the spin box, whose signal writes "50" into
  // the text box; the next line then puts back "30", the number that is really stored and that
  // Save reads.
  udZFact->setValue(zkDefs->ZFact());
  edtZFact->setText(QString::number(zkDefs->ZFact()));
  cbCopyRightMaps->setChecked(zkDefs->CopyRightMapsShow());
  edtCopyRightMaps->setText(zkDefs->CopyRightMapsText());
  // The servers.
  const QString key = zkDefs->KeyAppSettings();
  edtHostArcGISRelay->setText(zkDefs->ValueGet(key, TfrmArcGISLogin::ValueRelayHost(), QString()));
  // A host written as "host:port" (by hand, or by an older backup window) shows in the two boxes.
  QString ftpHost = zkDefs->ValueGet(key, TzkConnectionObjectFTP::ValueHost(), QString());
  int ftpPort = zkDefs->ValueGet(key, TzkConnectionObjectFTP::ValuePort(), kFTPPortDefault);
  // "namn:2121" shows as "namn" and 2121. If the split fails, the text is shown as it is stored,
  // and the same split in SaveIfValid will ask the user to mend it.
  if (QString hostOnly; TzkConnectionObjectFTP::HostPortSplit(ftpHost, hostOnly, ftpPort)) ftpHost = hostOnly;
  edtFTPHost->setText(ftpHost);
  edtFTPPort->setValue(ftpPort);
  edtFTPUserName->setText(zkDefs->ValueGet(key, TzkConnectionObjectFTP::ValueUserName(), QString()));
  // The stored password is not put into the field. An empty field therefore means "unchanged" when
  // saving, not "no password".
  edtFTPPassword->clear();
  edtFTPPassword->setPlaceholderText(SecretIsSet(TzkConnectionObjectFTP::SecretPassword()) ? kSaved : QString());
  edtHostCAFile->setText(zkDefs->HostCAFile());
  // The outside programs.
  for (const ProgramSetting &p : programSettings()) (this->*p.Edit)->setText(zkDefs->ValueGet(key, p.Key, QString()));
  // A longer wait, written by hand, shows as it is; one below -1 shows as no limit, which it is.
  const int wait = zkDefs->ValueGet(key, TG7ToWin::SettingTimeOut(), TG7ToWin::TimeOutDefault());
  // A stored 100000 raises the limit from 86400 to 100000; otherwise setValue would cut it and
  // show a wait that is not the stored one.
  edtGPSTransferTimeOut->setMaximum(std::max(kGPSWaitMax, wait));
  edtGPSTransferTimeOut->setValue(wait);
  // Kept after the spin box has applied its limits: a stored -5 shows as -1, and -1 is remembered.
  // On saving the box still holds -1, counts as untouched, and the stored -5 stays.
  FiGPSTimeOutShown = edtGPSTransferTimeOut->value();
  // The language: another stored value shows no choice and is kept unless the user picks one.
  const TzkLang lang = zkDefs->Language() ? zkDefs->Language()->LangId() : blSwedish;
  // findData gives -1 for a language that is not in the box, which leaves no choice shown;
  // serversSave then skips the language.
  cmbLanguage->setCurrentIndex(cmbLanguage->findData(int(lang)));
  // 8.
  if (cmbVclStyles->count() == 0) {
    // Filled only while empty, so loading again keeps the scheme the user has picked.
    cmbVclStyles->addItems(StyleNames());
    const QString active = StyleName(QApplication::style()->name());
    for (int i = 0; i < cmbVclStyles->count(); ++i)
      if (cmbVclStyles->itemText(i).compare(active, Qt::CaseInsensitive) == 0) cmbVclStyles->setCurrentIndex(i);
  }
}

void TfrmSettings::pan3dSupportShow(bool bSupported) {
  pan3dSupport->setEnabled(bSupported);
  QPalette pal = pan3dSupport->palette();
  // The normal colour is taken from the dialog's palette, since the pane's own may still be grey
  // from an earlier call. The labels inside the pane inherit it.
  pal.setColor(QPalette::WindowText, bSupported ? palette().color(QPalette::WindowText) : QColor(Qt::gray));
  pan3dSupport->setPalette(pal);
}

// Checks the fields one by one, stops at the first that is refused, and starts to store once they
// have all passed. False keeps the dialog open, and the status bar says why.
bool TfrmSettings::SaveIfValid() {
  // 1.
  FMsgField = nullptr;
  barStat->clearMessage();
  // Trimmed text is put back into the field, so the user sees what will be stored. FMsgField has
  // just been cleared, so these changes do not touch the status bar.
  edtName->setText(edtName->text().trimmed());
  if (edtName->text().isEmpty()) return refuse(edtName, QStringLiteral("Namn måste anges."));
  // A height factor that is no whole number is refused, not replaced by the default.
  if (!zFactOf(edtZFact)) return refuse(edtZFact, QStringLiteral("Höjdförstärkning måste anges som ett heltal."));
  edtLMApiToken->setText(edtLMApiToken->text().trimmed());
  if (!edtLMApiToken->text().isEmpty() && !TzkDefs::LMApiTokenIsValid(edtLMApiToken->text()))
    return refuse(edtLMApiToken, QStringLiteral("API-nyckeln får bara innehålla bokstäver, siffror och bindestreck."));
  for (QLineEdit *edit : {edtHostArcGISRelay, edtFTPHost, edtFTPUserName, edtHostCAFile})
    edit->setText(edit->text().trimmed());
  if (!ftpHostIsPlain(edtFTPHost->text()))
    return refuse(edtFTPHost, QStringLiteral("Filservern anges med sitt värdnamn, utan \"ftp://\" och utan "
                                             "användarnamn: användarnamnet har en egen ruta."));
  // "host:port" is understood as the backup window understands it: the port goes to its box.
  {
    QString hostOnly;
    int port = edtFTPPort->value();
    if (!TzkConnectionObjectFTP::HostPortSplit(edtFTPHost->text(), hostOnly, port))
      return refuse(edtFTPHost, TzkConnectionObjectFTP::TxtBadPort(edtFTPHost->text()));
    // With "namn:2121" in the host box and 21 in the port box, the host becomes "namn" and the
    // port 2121. serversSave reads the boxes, so both must be set before it runs.
    edtFTPHost->setText(hostOnly);
    edtFTPPort->setValue(port);
  }
  // An empty box is allowed and means no certificate file of one's own. A folder is refused just
  // as a file that does not exist is.
  if (!edtHostCAFile->text().isEmpty() && !QFileInfo(edtHostCAFile->text()).isFile())
    return refuse(edtHostCAFile, QStringLiteral("CA-filen %1 finns inte. Välj en befintlig fil eller töm rutan.")
                                     .arg(edtHostCAFile->text()));
  // 2.
  TzkSameBy *by = sameByChosen(cmbSameBy);
  // An item was picked, but its id is no longer found: the list has changed since the box was
  // filled. Index 0 passes, as null is then the right answer.
  if (cmbSameBy->currentIndex() > 0 && !by) {
    barStat->showMessage(QStringLiteral("Vald sameby finns inte längre, välj en annan."));
    return false;
  }
  // 3.
  try {
    // A null pointer here means that the user chose no sameby.
    zkRBPDefs->SetSameBy(by);
  } catch (const Exception &) {
    barStat->showMessage(QStringLiteral("Kunde ej spara aktuella inställningar."));
    return false;
  }
  if (!SaveSettings()) {
    barStat->showMessage(QStringLiteral("Kunde ej spara aktuella inställningar."));
    return false;
  }
  return true;
}

// Expects fields that SaveIfValid has checked and trimmed. An exception or a registry key that
// cannot be opened gives false; there is no rollback, so the setters called before that point have
// already run.
bool TfrmSettings::SaveSettings() {
  try {
    // 1. Another system than the two offered stays unless the user picks one.
    if (cmbRefSys->currentText() == kSweRef)
      zkDefs->SetRefSysEPSG(3006);
    else if (cmbRefSys->currentText() == kRT90)
      zkDefs->SetRefSysEPSG(2400);
    // 2.
    if (cmbStartMode->currentIndex() >= 0) zkRBPDefs->SetStartMode(TzkStartMode(cmbStartMode->currentIndex()));
    // 3.
    zkDefs->SetUserName(edtName->text());
    // 4.
    const bool extended = cmbRunMode->currentIndex() == 1;
    TzkRunMode mode;
    // The run mode comes from two boxes. The extended choice with a sameby gives
    // rmExtendedWithSameBy, the same choice without one rmExtended. The server flag belongs to a
    // sameby, so it is left as it was when none is chosen.
    if (cmbSameBy->currentIndex() <= 0) {
      zkRBPDefs->SetSameBy(nullptr);
      mode = extended ? rmExtended : rmStandard;
    } else {
      TzkSameBy *by = sameByChosen(cmbSameBy);
      if (!by) return false;
      zkRBPDefs->SetSameBy(by);
      zkRBPDefs->SetIsServer(cbServer->isChecked());
      mode = extended ? rmExtendedWithSameBy : rmStandardWithSameBy;
    }
    zkRBPDefs->SetRunMode(mode);
    // 5.
    zkDefs->SetUseGoogleMaps(cbUseGoogleMaps->isChecked());
    zkDefs->SetUseOSM(cbUseOSM->isChecked());
    zkDefs->SetUseLMTopoWeb(cbUseLMTopoWeb->isChecked());
    zkDefs->SetUseVidezizozaWMS(cbUseVidezizozaWMS->isChecked());
    zkDefs->SetUseLMHistorto60(cbUseLMHistorto60->isChecked());
    // Written only when changed: an untouched field leaves the secrets file alone.
    if (edtLMApiToken->text().trimmed() != zkDefs->LMApiToken()) zkDefs->SetLMApiToken(edtLMApiToken->text().trimmed());
    // 6.
    TRegistry reg(TRegistryHive::CurrentUser);
    // The true asks for the key to be created if it does not exist, so a first save can succeed.
    if (!reg.OpenKey(zkDefs->KeyAppSettings(), true)) return false;
    reg.WriteInteger(QStringLiteral("RunMode"), int(mode));
    // An empty path is not written, so the stored one stays. The dialog offers a way to choose
    // another model but none to remove it.
    if (!FsDTM.isEmpty()) {
      zkDefs->SetDTM(FsDTM);
      reg.WriteString(QStringLiteral("DTM"), FsDTM);
    }
    if (const std::optional<int> z = zFactOf(edtZFact)) zkDefs->SetZFact(*z);
    // 7.
    zkDefs->SetCopyRightMapsShow(cbCopyRightMaps->isChecked());
    zkDefs->SetCopyRightMapsText(edtCopyRightMaps->text());
    // 8.
    if (cmbVclStyles->currentIndex() >= 0) zkDefs->SetVCLStyle(cmbVclStyles->currentText());
    // Stays inside the try, so an exception while the servers or programs are written also makes
    // the save fail.
    serversSave();
    return true;
  } catch (const Exception &) {
    return false;
  } catch (const std::exception &) {
    return false;
  }
}

// Returns false in every case, so that a check can refuse and leave in one statement. A field
// outside the tab pages matches no page, and the tabs stay as they are.
bool TfrmSettings::refuse(QLineEdit *field, const QString &sMsg) {
  // The refused field is brought into sight, on its page and scrolled to, to be mended at once.
  for (int i = 0; i < tabPages->count(); ++i)
    if (tabPages->widget(i)->isAncestorOf(field)) tabPages->setCurrentIndex(i);
  // Switching page may leave the layout waiting to be worked out. Doing it now gives the field its
  // real position, which ensureWidgetVisible needs in order to scroll to it.
  if (QLayout *l = scrForm->widget()->layout()) l->activate();
  scrForm->ensureWidgetVisible(field);
  field->setFocus(Qt::OtherFocusReason);
  barStat->showMessage(sMsg);
  // Read by the textChanged handlers from the constructor, which clear the message once this field
  // is changed.
  FMsgField = field;
  return false;
}

// Writes just what differs from the stored values. The server fields were trimmed by SaveIfValid;
// the program fields are trimmed here.
void TfrmSettings::serversSave() {
  valueUpdate(TfrmArcGISLogin::ValueRelayHost(), edtHostArcGISRelay->text());
  valueUpdate(TzkConnectionObjectFTP::ValueHost(), edtFTPHost->text());
  if (zkDefs->ValueGet(zkDefs->KeyAppSettings(), TzkConnectionObjectFTP::ValuePort(), kFTPPortDefault) != edtFTPPort->value())
    zkDefs->ValueSet(zkDefs->KeyAppSettings(), TzkConnectionObjectFTP::ValuePort(), edtFTPPort->value());
  valueUpdate(TzkConnectionObjectFTP::ValueUserName(), edtFTPUserName->text());
  if (zkDefs->HostCAFile() != edtHostCAFile->text()) zkDefs->SetHostCAFile(edtHostCAFile->text());
  for (const ProgramSetting &p : programSettings()) valueUpdate(p.Key, (this->*p.Edit)->text().trimmed());
  // Only a wait the user changed is written: a clamped one would replace the stored one.
  if (edtGPSTransferTimeOut->value() != FiGPSTimeOutShown &&
      zkDefs->ValueGet(zkDefs->KeyAppSettings(), TG7ToWin::SettingTimeOut(), TG7ToWin::TimeOutDefault()) !=
          edtGPSTransferTimeOut->value())
    zkDefs->ValueSet(zkDefs->KeyAppSettings(), TG7ToWin::SettingTimeOut(), edtGPSTransferTimeOut->value());
  // With no choice shown, the index is -1 and the stored language is kept.
  if (TzkLanguage *language = zkDefs->Language(); language && cmbLanguage->currentIndex() >= 0) {
    const auto lang = TzkLang(cmbLanguage->currentData().toInt());
    if (language->LangId() != lang) language->SetLangId(lang);
  }
  // An empty field keeps the stored password.
  if (!edtFTPPassword->text().isEmpty()) {
    SecretSet(TzkConnectionObjectFTP::SecretPassword(), edtFTPPassword->text());
    // Emptied after storing, so the typed password does not remain in the widget and a second save
    // does not store it again.
    edtFTPPassword->clear();
    edtFTPPassword->setPlaceholderText(kSaved);
  }
}

// Looks at result(), so done must set it before calling. Cancelling leaves CanClose as it came,
// with nothing checked or stored.
void TfrmSettings::FormCloseQuery(bool &CanClose) {
  if (CanClose && result() == QDialog::Accepted) CanClose = SaveIfValid();
}

// Both buttons and the Esc key arrive here, so no way of accepting the dialog gets past the check.
void TfrmSettings::done(int r) {
  if (r == QDialog::Accepted) {
    setResult(r);
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
      // The result was set to Accepted for the check alone; it is put back, and leaving before
      // QDialog::done keeps the dialog open for the user to mend the field.
      setResult(0);
      return;
    }
  }
  QDialog::done(r);
}

// Hands out a reference to the one stored function, so a caller can put another probe in its
// place. The default succeeds when a context can be created and made current on an offscreen
// surface, without any window being shown.
std::function<bool()> &TfrmSettings::OpenGLProbe() {
  static std::function<bool()> probe = [] {
    QOffscreenSurface surface;
    surface.create();
    // Declared after the surface and therefore destroyed before it, so the context does not
    // outlive what it was current on.
    QOpenGLContext context;
    if (!context.create() || !surface.isValid()) return false;
    const bool ok = context.makeCurrent(&surface);
    context.doneCurrent();
    return ok;
  };
  return probe;
}

void TfrmSettings::btnDirectXTestClick() {
  const bool supported = OpenGLProbe()();
  if (supported)
    MessageDlgLocalized(QStringLiteral("OpenGL finns installerat på datorn."), mtInformation, {mbOK});
  else
    MessageDlgLocalized(QStringLiteral("OpenGL måste installeras på datorn för att visa 3D."), mtError, {mbOK});
  // The height model and factor are enabled or greyed at once, to match the answer.
  pan3dSupportShow(supported);
  // Written at once, without waiting for Save.
  zkDefs->SetIs3DSupported(supported);
}

void TfrmSettings::lblURLDirectXClick() {
  // QUrl turns the scheme into small letters, so an address written with "HTTPS" passes the
  // comparison too. An empty or invalid address does nothing.
  const QUrl url(supportURL());
  // Only a web page: the setting never starts anything else through the desktop.
  if (url.isValid() && (url.scheme() == QStringLiteral("https") || url.scheme() == QStringLiteral("http")))
    QDesktopServices::openUrl(url);
}

void TfrmSettings::lblDTMClick() {
  TFileQuestion q;
  q.Caption = QStringLiteral("Ange sökväg till en höjdmodell");
  q.Filter = GisSupportedFiles(GIS_FILES_GRID);
  // The question opens in the folder of the present model, if there is one.
  if (!FsDTM.isEmpty()) q.Folder = QFileInfo(FsDTM).absolutePath();
  const TFileAnswer a = Questions().OpenFile(q);
  if (!a.Accepted || a.Files.isEmpty()) return;
  // Changes only the dialog's copy; SaveSettings stores it.
  FsDTM = a.Files.first();
  lblDTM->setText(FsDTM);
}

void TfrmSettings::btnHostCAFileClick() {
  TFileQuestion q;
  q.Caption = QStringLiteral("Välj samebyns CA-fil");
  q.Filter = QStringLiteral("Certifikat (*.pem, *.crt, *.cer)|*.pem;*.crt;*.cer|Alla filer (*.*)|*.*");
  if (!edtHostCAFile->text().isEmpty()) q.Folder = QFileInfo(edtHostCAFile->text()).absolutePath();
  const TFileAnswer a = Questions().OpenFile(q);
  if (!a.Accepted || a.Files.isEmpty()) return;
  // The change of text also clears a message that the earlier path had caused.
  edtHostCAFile->setText(a.Files.first());
}

void TfrmSettings::programChoose(QLineEdit *edit, const QString &caption) {
  TFileQuestion q;
  // Mid-sentence the caption's first letter is small, unless it begins an abbreviation ("GPS-",
  // "R-").
  const bool word = caption.size() > 1 && caption[1].isLower();
  // A small second letter marks an ordinary word: "Program" becomes "program". In "GPS-" the
  // second character is a capital and in "R-" a hyphen, so both stay as they are.
  q.Caption = QStringLiteral("Välj %1").arg(word ? caption.left(1).toLower() + caption.mid(1) : caption);
  q.Filter = QStringLiteral("Alla filer (*)|*");
  if (!edit->text().trimmed().isEmpty()) q.Folder = QFileInfo(edit->text().trimmed()).absolutePath();
  const TFileAnswer a = Questions().OpenFile(q);
  if (!a.Accepted || a.Files.isEmpty()) return;
  // Goes into the field alone; serversSave stores it under the key that programSettings pairs with
  // the field.
  edit->setText(a.Files.first());
}

// Replaces whatever text was there; it is stored on Save like typed text.
void TfrmSettings::edtCopyRightMapsDblClick() { edtCopyRightMaps->setText(TzkDefs::CopyRightMapsTextDefault()); }

// Connected to activated, which the user's choice sends and setCurrentIndex does not, so filling
// the box in LoadSettings brings up no message.
void TfrmSettings::cmbVclStylesChange() {
  MessageDlgLocalized(QStringLiteral("Ändringen syns först när inställningarna sparas."), mtInformation, {mbOK});
}

bool TfrmSettings::eventFilter(QObject *watched, QEvent *event) {
  auto *label = qobject_cast<QLabel *>(watched);
  if (label && label == lblSecretsStore && event->type() == QEvent::Resize) {
    // A narrower label needs more lines and so more height. The minimum is set only when it
    // differs, since setting it can cause another resize, which would come back here; once the
    // height fits, the exchange stops.
    const int height = label->heightForWidth(label->width());
    if (height > 0 && height != label->minimumHeight()) label->setMinimumHeight(height);
  }
  if (label && (label == lblURLDirectX || label == lblDTM)) {
    if (event->type() == QEvent::Enter) emphasize(label, true);
    if (event->type() == QEvent::Leave) emphasize(label, false);
    // Acts on the release, as a button does, and returns true so that the label does not handle it
    // further. Enter and Leave go on to the base class.
    if (event->type() == QEvent::MouseButtonRelease) {
      if (label == lblDTM)
        lblDTMClick();
      else
        lblURLDirectXClick();
      return true;
    }
  }
  // Taking the event keeps the line edit from also selecting a word in the text just put there.
  if (watched == edtCopyRightMaps && event->type() == QEvent::MouseButtonDblClick) {
    edtCopyRightMapsDblClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

int TfrmSettings::ShowModal() { return zkRunModal(*this, zkExecOkCancel); }
