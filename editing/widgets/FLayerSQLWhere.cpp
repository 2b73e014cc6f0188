/*
 * Lets the user build a filter condition for a vector layer, or divide its rows into coloured
 * classes, by clicking a column and then working in panels that float over the dialog. A column
 * click chooses the panel through SetMode, which reads the column's values from the layer. The
 * operator objects turn the chosen operator and value into filter text, and SetWhere carries that
 * text to the layer, the operator list and the memo together. The theme path goes from values to
 * colours and ends in rewritten display sections of the layer. Changes reach the layer while the
 * dialog is open, so SetLayer must first store the old scope and a settings snapshot, which done
 * uses to undo them on cancel.
 */
#include "editing/widgets/FLayerSQLWhere.h"

#include "core/zkDefs.h"
#include "core/widgets/zkShapeForm.h"
#include "core/widgets/zkStatusBar.h"
#include "editing/zkFormatFloat.h"
#include "kit/GisConfig.h"
#include "kit/GisFilter.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBase.h"
#include "kit/widgets/GisControlLegend.h"
#include "kit/widgets/GisControlLegendForm.h"
#include "kit/widgets/GisViewer.h"
#include "platform/Exception.h"
#include "platform/Questions.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/ModalRun.h"
#include "platform/widgets/WaitCursor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Upper limit for unique classes, checked in btnThemeOkClick against the selected values, or
// against the whole list when none is selected.
constexpr int kMaxUniqueValues = 100;
// Dynamic property that holds a colour button's value. The icon is just a picture of it, so code
// that needs the colour reads the property.
const char *const kColorProperty = "kitColor";
constexpr TGIS_Color kOpaqueBlack(0xFF000000u);
constexpr TGIS_Color kOpaqueWhite(0xFFFFFFFFu);

// The first "%d", "%s" or "%.Nf" of a template replaced by a text; the rest stays.
QString fill(const QString &tmpl, const QString &value) {
  // Calls can be nested to fill a template from left to right: "Max %d (%d)" with 100 and then 130
  // gives "Max 100 (130)". The search starts from the beginning each time, so an inserted text
  // that itself holds "%d" would be taken for the next place. Text typed by the user is therefore
  // put in last.
  static const QRegularExpression spec(QStringLiteral("%(?:\\.\\d+f|d|s|f)"));
  const QRegularExpressionMatch m = spec.match(tmpl);
  if (!m.hasMatch()) return tmpl;
  QString out = tmpl;
  return out.replace(m.capturedStart(), m.capturedLength(), value);
}

// A quoted literal of the filter language read back; throws for a broken one.
QString unquote(const QString &t) {
  // The caller has already seen the leading quote. The length test is needed because a lone quote
  // both starts and ends with one.
  const QChar q = QLatin1Char('\'');
  if (t.size() < 2 || !t.endsWith(q)) throw Exception(QStringLiteral("Felaktig text: %1").arg(t));
  QString inner = t.mid(1, t.size() - 2);
  // Doubled quotes are taken away on a copy; a quote that is left stands alone inside the text and
  // would end the literal early. 'a''b' passes and becomes a'b, while 'a'b' throws.
  if (QString(inner).remove(QStringLiteral("''")).contains(q))
    throw Exception(QStringLiteral("Felaktig text: %1").arg(t));
  return inner.replace(QStringLiteral("''"), QStringLiteral("'"));
}

// A panel's OK and Cancel buttons, to the right in a row of their own across its columns.
void addOkCancel(QGridLayout *g, QPushButton *ok, QPushButton *cancel, int row, int columns) {
  auto *b = new QHBoxLayout;
  b->addStretch(1);
  b->addWidget(ok);
  b->addWidget(cancel);
  g->addLayout(b, row, 0, 1, columns);
}

// Items of a typed "in" list, split at commas outside quotes.
QStringList splitList(const QString &list) {
  // The quotes stay on the items, for literal to read. An empty list gives one empty item and
  // "1,,2" gives an empty one in the middle, and literal rejects both. A decimal comma cannot be
  // used here: 1,5 becomes the two items 1 and 5.
  QStringList out;
  QString cur;
  bool quoted = false;
  for (const QChar c : list) {
    // A doubled quote inside a text flips the flag twice, so the state after it is right without
    // any special case.
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (c == QLatin1Char(',') && !quoted) {
      out << cur.trimmed();
      cur.clear();
      continue;
    }
    cur += c;
  }
  out << cur.trimmed();
  return out;
}

bool isNumber(const QString &t) {
  bool ok = false;
  const double d = QLocale::c().toDouble(t, &ok);
  // The conversion also accepts words such as "inf" and "nan", which are no numbers for a
  // condition.
  return ok && std::isfinite(d);
}

bool isDate(const QString &t) {
  // Tests the shape of the text, not whether the day exists in the calendar.
  static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
  return date.match(t).hasMatch();
}

// One value of a condition as a literal of the column's kind.
QString literal(const TGIS_FieldInfo &f, const QString &value) {
  // Throws for an empty value, so a half-typed condition is stopped before it reaches the filter
  // parser.
  const QString t = value.trimmed();
  if (t.isEmpty()) throw Exception(QStringLiteral("Värde saknas"));
  const bool quoted = t.startsWith(QLatin1Char('\''));
  // A text column gets quotes whatever was typed: both 5 and '5' become '5'. Reading a quoted
  // value back first keeps its quotes from being doubled into the text.
  if (f.FieldType == TGIS_FieldType::String) return TGIS_Filter::Quote(quoted ? unquote(t) : t);
  QString n = quoted ? unquote(t) : t;
  // A decimal comma is accepted from the user, while the filter text needs a point: 3,5 becomes
  // 3.5.
  n.replace(QLatin1Char(','), QLatin1Char('.'));
  if (isNumber(n)) return n;
  if (f.FieldType == TGIS_FieldType::Date && isDate(n)) return n;
  throw Exception(QStringLiteral("Felaktigt tal: %1").arg(t));
}

// The value of a class query: quoted for a text column, a number (or date) otherwise, and quoted
// when the text is neither.
QString classValue(bool bString, const QString &value) {
  // Differs from literal in that nothing is rejected: the value comes from the layer's own rows,
  // and one that is neither number nor date is compared as text.
  if (bString) return TGIS_Filter::Quote(value);
  QString n = value;
  n.replace(QLatin1Char(','), QLatin1Char('.'));
  return isNumber(n) || isDate(n) ? n : TGIS_Filter::Quote(value);
}

// Checks or unchecks a button of an exclusive group (which may then have none checked).
void setChecked(QRadioButton *rb, bool on) {
  QButtonGroup *group = rb->group();
  // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for the
  // moment of the change. Buttons without a group skip this.
  if (group) group->setExclusive(false);
  rb->setChecked(on);
  if (group) group->setExclusive(true);
}

}  // namespace

// Lets the parser itself decide whether a name can stand bare: it is put in a small condition and
// must come back as the one field name found. A name that fails to parse, or that is read as
// something else, gets brackets, with a closing bracket inside it doubled: A]B becomes [A]]B].
QString zkLayerSQLWhereFieldRef(const QString &fldName) {
  try {
    const auto f = TGIS_Filter::Parse(fldName + QStringLiteral(" = 0"));
    if (f->FieldNames() == QStringList{fldName}) return fldName;
  } catch (const EGIS_FilterException &) {
    // Not a bare name: brackets below.
  }
  return QStringLiteral("[%1]").arg(QString(fldName).replace(QStringLiteral("]"), QStringLiteral("]]")));
}

// --- Operators ---------------------------------------------------------------------------------

TzkLayerSQLWhereOpDef::TzkLayerSQLWhereOpDef(TzkLayerSQLWhereOpDefs *ADefs, TzkLayerSQLWhereOp AOp,
                                             const QString &ATxt, TzkLayerSQLWhereOpFormat AFormat)
    : FDefs(ADefs), FOp(AOp), FsTxt(ATxt), FFormat(AFormat) {
  // The object enters itself in the list of its owner, which is why Read creates operators without
  // keeping the pointers.
  FDefs->FItems.emplace_back(this);
}

// Builds one condition for the column, joins it to the stored one with "and", and stores the
// result in the operator list. The layer and the memo are not touched here; the caller passes the
// returned text to SetWhere. Throws for an unknown column, a value that does not suit its type or
// a text the parser refuses, in each case before the stored condition changes.
QString TzkLayerSQLWhereOpDef::Add2Where(const QString &fldName, const QString &sValue) {
  TGIS_LayerVector *lay = FDefs->Layer();
  const int idx = lay ? lay->FindField(fldName) : -1;
  if (idx < 0) throw Exception(QStringLiteral("Fältet finns inte: %1").arg(fldName));
  const TGIS_FieldInfo &f = lay->FieldInfo(idx);
  const QString fld = zkLayerSQLWhereFieldRef(fldName);
  QString cond;
  switch (FOp) {
  case swoIN: {
    QStringList items;
    // Items are converted one by one, so a single bad item stops the whole condition.
    for (const QString &item : splitList(sValue)) items << literal(f, item);
    cond = QStringLiteral("%1 %2 (%3)").arg(fld, QStringLiteral("in"), items.join(QLatin1Char(',')));
    break;
  }
  case swoLikeBeginning:
  case swoLikeAnyWhere:
  case swoLikeEnd: {
    const QString t = sValue.trimmed();
    // A value clicked in the list arrives quoted, a typed one often bare. Both are brought to
    // plain text here, since the wildcards must go inside the quotes.
    QString v = t.startsWith(FDefs->ValueQuote()) ? unquote(t) : t;
    // The sign is added on the side shown in the operator's text: for abc, swoLikeBeginning gives
    // '%abc', swoLikeEnd gives 'abc%' and swoLikeAnyWhere gives '%abc%'.
    if (FOp != swoLikeEnd) v.prepend(QLatin1Char('%'));
    if (FOp != swoLikeBeginning) v.append(QLatin1Char('%'));
    cond = QStringLiteral("%1 %2 %3").arg(fld, QStringLiteral("like"), TGIS_Filter::Quote(v));
    break;
  }
  default:
    // The operator's display text goes straight into the filter here, so the texts of these
    // operators must be valid in the filter language. Those of "in" and "like" are for display.
    cond = QStringLiteral("%1 %2 %3").arg(fld, FsTxt, literal(f, sValue));
    break;
  }
  QString where = FDefs->Where();
  // "a or b" typed in the memo must stay one operand: "and" binds tighter than "or".
  if (!where.isEmpty()) {
    const auto parsed = TGIS_Filter::Parse(where);
    if (parsed->Root() && parsed->Root()->Kind == TGIS_FilterNodeKind::Or) where = QStringLiteral("(%1)").arg(where);
  }
  // With "a = 1 or b = 2" stored and c > 3 added, the result is "(a = 1 or b = 2) and (c > 3)".
  // The new part has parentheses of its own, so more conditions can be appended in the same way.
  const QString next = where.isEmpty() ? QStringLiteral("(%1)").arg(cond) : QStringLiteral("%1 and (%2)").arg(where, cond);
  // The parsed result is thrown away; the call is there for its exception, which must come before
  // SetWhere.
  TGIS_Filter::Parse(next);
  FDefs->SetWhere(next);
  return next;
}

TzkLayerSQLWhereOpDefs::TzkLayerSQLWhereOpDefs(TGIS_LayerVector *lay) : FLayer(lay) {}
TzkLayerSQLWhereOpDefs::~TzkLayerSQLWhereOpDefs() { Clear(); }

void TzkLayerSQLWhereOpDefs::Clear() { FItems.clear(); }

// The order made here is the order in the operator list, and an operator's position is also the
// index that the list rows carry to ItemsGet. "=" comes first and suits both text and number
// columns, so it is the row selected when the panel opens.
int TzkLayerSQLWhereOpDefs::Read() {
  Clear();
  new TzkLayerSQLWhereOpDef(this, swoEq, QStringLiteral("="), swofNumString);
  new TzkLayerSQLWhereOpDef(this, swoGT, QStringLiteral(">"), swofNumOnly);
  new TzkLayerSQLWhereOpDef(this, swoLT, QStringLiteral("<"), swofNumOnly);
  new TzkLayerSQLWhereOpDef(this, swoNotEq, QStringLiteral("<>"), swofNumString);
  new TzkLayerSQLWhereOpDef(this, swoGE, QStringLiteral(">="), swofNumOnly);
  new TzkLayerSQLWhereOpDef(this, swoLE, QStringLiteral("<="), swofNumOnly);
  new TzkLayerSQLWhereOpDef(this, swoIN, QStringLiteral("in"), swofNumString);
  new TzkLayerSQLWhereOpDef(this, swoLikeBeginning, QStringLiteral("like %XXX"), swofStringOnly);
  new TzkLayerSQLWhereOpDef(this, swoLikeAnyWhere, QStringLiteral("like %XXX%"), swofStringOnly);
  new TzkLayerSQLWhereOpDef(this, swoLikeEnd, QStringLiteral("like XXX%"), swofStringOnly);
  return Count();
}

// --- Window --------------------------------------------------------------------------------------

TfrmLayerSQLWhere::TfrmLayerSQLWhere(QWidget *Owner) : QDialog(Owner) {
  // The temp directory and the settings key below both come from zkDefs, so the window cannot be
  // built without it.
  if (!zkDefs) throw Exception(QStringLiteral("Internt fel: urvalsfönstret behöver programmets definitioner."));
  setWindowTitle(QStringLiteral("Urvalsvillkor och tematisering"));
  setModal(true);

  rbModeWhere = Named(new QRadioButton(QStringLiteral("Urvalsvillkor"), this), "rbModeWhere");
  rbModeTheme = Named(new QRadioButton(QStringLiteral("Tematisering"), this), "rbModeTheme");
  // An explicit group, so that setChecked can lift the exclusivity and leave both modes unchosen,
  // as the window does at its start.
  auto *modeGroup = new QButtonGroup(this);
  modeGroup->addButton(rbModeWhere);
  modeGroup->addButton(rbModeTheme);
  hdrColSelect = NamedLabel(this, "hdrColSelect", QStringLiteral("Välj en kolumn genom att klicka:"));
  lvCols = Named(new QTreeWidget(this), "lvCols");
  lvCols->setRootIsDecorated(false);
  lvCols->setHeaderLabels({QStringLiteral("Kolumn")});
  hdrWhere = NamedLabel(this, "hdrWhere", QStringLiteral("Aktuellt villkor:"));
  memoWhere = Named(new QPlainTextEdit(this), "memoWhere");
  btnClearWhere = Named(new QPushButton(QStringLiteral("X"), this), "btnClearWhere");
  btnClearWhere->setToolTip(QStringLiteral("Rensar aktuellt villkor"));
  btnLayerProperties = Named(new QPushButton(QStringLiteral("Temaegenskaper"), this), "btnLayerProperties");
  btnOk = Named(new QPushButton(QStringLiteral("OK"), this), "btnOk");
  btnCancel = Named(new QPushButton(QStringLiteral("Avbryt"), this), "btnCancel");
  StatusBar = Named(new TStatusBar(this), "StatusBar");
  StatusBar->AddPanel(160);
  StatusBar->AddPanel(400);

  auto *modes = new QHBoxLayout;
  modes->addWidget(rbModeWhere);
  modes->addWidget(rbModeTheme);
  modes->addStretch(1);
  auto *memoRow = new QHBoxLayout;
  memoRow->addWidget(memoWhere, 1);
  memoRow->addWidget(btnClearWhere, 0, Qt::AlignTop);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(btnLayerProperties);
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto *main = new QVBoxLayout(this);
  main->addLayout(modes);
  main->addWidget(hdrColSelect);
  main->addWidget(lvCols, 2);
  main->addWidget(hdrWhere);
  main->addLayout(memoRow, 1);
  main->addLayout(buttons);
  main->addWidget(StatusBar);

  // The panels belong to no layout of the dialog: they lie over its other contents and are placed
  // by centre. The filled background keeps the widgets beneath from showing through.
  auto panel = [this](const char *name) {
    auto *p = Named(new QGroupBox(this), name);
    p->setAutoFillBackground(true);
    p->hide();
    return p;
  };
  // Condition panel.
  panWhereDef = panel("panWhereDef");
  lblFldCurName = NamedLabel(panWhereDef, "lblFldCurName", QString());
  lbOps = Named(new QListWidget(panWhereDef), "lbOps");
  hdrValues = NamedLabel(panWhereDef, "hdrValues", QStringLiteral("Välj värde genom att klicka:"));
  lbValues = Named(new QListWidget(panWhereDef), "lbValues");
  hdrCurValue = NamedLabel(panWhereDef, "hdrCurValue", QStringLiteral("Skriv värde:"));
  edtCurValue = Named(new QLineEdit(panWhereDef), "edtCurValue");
  rgAllOrSelected = Named(new QGroupBox(QStringLiteral(" Värden i listan "), panWhereDef), "rgAllOrSelected");
  rbSelectedValues = new QRadioButton(QStringLiteral("Valda värden"), rgAllOrSelected);
  rbAllValues = new QRadioButton(QStringLiteral("Alla värden"), rgAllOrSelected);
  auto *rgBox = new QVBoxLayout(rgAllOrSelected);
  rgBox->addWidget(rbSelectedValues);
  rgBox->addWidget(rbAllValues);
  btnWhereOk = Named(new QPushButton(QStringLiteral("OK"), panWhereDef), "btnWhereOk");
  btnWhereCancel = Named(new QPushButton(QStringLiteral("Avbryt"), panWhereDef), "btnWhereCancel");
  {
    auto *g = new QGridLayout(panWhereDef);
    g->addWidget(lblFldCurName, 0, 0, 1, 2);
    g->addWidget(lbOps, 1, 0, 3, 1);
    g->addWidget(hdrValues, 1, 1);
    g->addWidget(lbValues, 2, 1);
    g->addWidget(rgAllOrSelected, 3, 1);
    g->addWidget(hdrCurValue, 4, 0);
    g->addWidget(edtCurValue, 4, 1);
    addOkCancel(g, btnWhereOk, btnWhereCancel, 5, 2);
  }
  // Theme panel.
  panThemeDef = panel("panThemeDef");
  hdrThemeValues = NamedLabel(panThemeDef, "hdrThemeValues", QStringLiteral("Värden att tematisera:"));
  lbThemeValues = Named(new QListWidget(panThemeDef), "lbThemeValues");
  // Several values can be picked as classes; picking none counts as picking the whole list.
  lbThemeValues->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lblThemeCount = NamedLabel(panThemeDef, "lblThemeCount", QString());
  rbThemeUnique = Named(new QRadioButton(QStringLiteral("Unika värden"), panThemeDef), "rbThemeUnique");
  rbThemeIntervals = Named(new QRadioButton(QStringLiteral("Intervaller"), panThemeDef), "rbThemeIntervals");
  rbThemeUnique->setChecked(true);
  hdrThemeIntervalsStart = NamedLabel(panThemeDef, "hdrThemeIntervalsStart", QStringLiteral("Start:"));
  edtThemeIntervalsStart = Named(new QLineEdit(panThemeDef), "edtThemeIntervalsStart");
  hdrThemeIntervalsWidth = NamedLabel(panThemeDef, "hdrThemeIntervalsWidth", QStringLiteral("Bredd:"));
  edtThemeIntervalsWidth = Named(new QLineEdit(panThemeDef), "edtThemeIntervalsWidth");
  hdrThemeIntervalsCount = NamedLabel(panThemeDef, "hdrThemeIntervalsCount", QStringLiteral("Antal:"));
  edtThemeIntervalsCount = Named(new QLineEdit(panThemeDef), "edtThemeIntervalsCount");
  lblThemeMin = NamedLabel(panThemeDef, "lblThemeMin", QString());
  lblThemeMax = NamedLabel(panThemeDef, "lblThemeMax", QString());
  btnThemeOk = Named(new QPushButton(QStringLiteral("OK"), panThemeDef), "btnThemeOk");
  btnThemeCancel = Named(new QPushButton(QStringLiteral("Avbryt"), panThemeDef), "btnThemeCancel");
  {
    auto *g = new QGridLayout(panThemeDef);
    g->addWidget(hdrThemeValues, 0, 0);
    g->addWidget(lbThemeValues, 1, 0, 7, 1);
    g->addWidget(lblThemeCount, 8, 0);
    g->addWidget(rbThemeUnique, 0, 1, 1, 2);
    g->addWidget(rbThemeIntervals, 1, 1, 1, 2);
    g->addWidget(hdrThemeIntervalsStart, 2, 1);
    g->addWidget(edtThemeIntervalsStart, 2, 2);
    g->addWidget(hdrThemeIntervalsWidth, 3, 1);
    g->addWidget(edtThemeIntervalsWidth, 3, 2);
    g->addWidget(hdrThemeIntervalsCount, 4, 1);
    g->addWidget(edtThemeIntervalsCount, 4, 2);
    g->addWidget(lblThemeMin, 5, 1, 1, 2);
    g->addWidget(lblThemeMax, 6, 1, 1, 2);
    addOkCancel(g, btnThemeOk, btnThemeCancel, 9, 3);
  }
  // Colour panel.
  panPolyProp = panel("panPolyProp");
  hdrStartColor = NamedLabel(panPolyProp, "hdrStartColor", QStringLiteral("Startfärg:"));
  btnStartColor = Named(new QPushButton(panPolyProp), "btnStartColor");
  hdrEndColor = NamedLabel(panPolyProp, "hdrEndColor", QStringLiteral("Slutfärg:"));
  btnEndColor = Named(new QPushButton(panPolyProp), "btnEndColor");
  hdrDefaultColor = NamedLabel(panPolyProp, "hdrDefaultColor", QStringLiteral("Standardfärg:"));
  btnDefaultColor = Named(new QPushButton(panPolyProp), "btnDefaultColor");
  cbParamsSymbols = Named(new QCheckBox(QStringLiteral("Tilldela olika symboler"), panPolyProp), "cbParamsSymbols");
  btnPolyPropOk = Named(new QPushButton(QStringLiteral("OK"), panPolyProp), "btnPolyPropOk");
  btnPolyPropCancel = Named(new QPushButton(QStringLiteral("Avbryt"), panPolyProp), "btnPolyPropCancel");
  {
    auto *g = new QGridLayout(panPolyProp);
    int row = 0;
    for (auto [hdr, btn] : {std::pair{hdrStartColor, btnStartColor}, std::pair{hdrEndColor, btnEndColor},
                            std::pair{hdrDefaultColor, btnDefaultColor}}) {
      btn->setFixedSize(48, 24);
      g->addWidget(hdr, row, 0);
      g->addWidget(btn, row++, 1);
    }
    g->addWidget(cbParamsSymbols, row++, 0, 1, 2);
    addOkCancel(g, btnPolyPropOk, btnPolyPropCancel, row, 2);
  }
  panModeSearching = Named(new QLabel(QStringLiteral("Tryck <Esc> för att avbryta sökning ..."), this), "panModeSearching");
  panModeSearching->setFrameShape(QFrame::Box);
  panModeSearching->setAutoFillBackground(true);
  panModeSearching->setAlignment(Qt::AlignCenter);
  panModeSearching->hide();

  // Message texts live in labels under a hidden parent, where they are read as templates for fill
  // and zkFormatFloat.
  auto *texts = new QWidget(this);
  texts->hide();
  lblCountUniqValues = HiddenText(texts, "lblCountUniqValues", QStringLiteral("Antal unika värden: %d"));
  lblMinValue = HiddenText(texts, "lblMinValue", QStringLiteral("Minsta värde: %.0f"));
  lblMaxValue = HiddenText(texts, "lblMaxValue", QStringLiteral("Största värde: %.0f"));
  lblErrValue = HiddenText(texts, "lblErrValue", QStringLiteral("Felaktigt värde %s %s"));
  lblErrMaxUniqueValues = HiddenText(texts, "lblErrMaxUniqueValues", QStringLiteral("Max %d (%d) unika värden får anges"));
  lblNoMode = HiddenText(texts, "lblNoMode", QStringLiteral("Välj antingen att definiera urval eller tematisera"));
  lblCaptionSelectionOnly =
      HiddenText(texts, "lblCaptionSelectionOnly", QStringLiteral("Ange ett filter för att markera objekt"));

  // Buttons in a QDialog are auto-default from the start, so Enter in a value field would press
  // one of them. The loop must come after the panels are built to reach their buttons too.
  for (QPushButton *b : findChildren<QPushButton *>()) b->setAutoDefault(false);

  connect(lvCols, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { lvColsClick(item); });
  // The radio buttons are connected by clicked, which answers the user but not setChecked. Code
  // can therefore set the buttons without starting these slots, and calls a slot itself where its
  // effect is wanted.
  connect(rbModeWhere, &QRadioButton::clicked, this, &TfrmLayerSQLWhere::rbModeWhereClick);
  connect(rbModeTheme, &QRadioButton::clicked, this, &TfrmLayerSQLWhere::rbModeThemeClick);
  connect(rbSelectedValues, &QRadioButton::clicked, this, &TfrmLayerSQLWhere::rgAllOrSelectedClick);
  connect(rbAllValues, &QRadioButton::clicked, this, &TfrmLayerSQLWhere::rgAllOrSelectedClick);
  connect(lbValues, &QListWidget::itemClicked, this, &TfrmLayerSQLWhere::lbValuesClick);
  connect(btnWhereOk, &QPushButton::clicked, this, &TfrmLayerSQLWhere::btnWhereOkClick);
  connect(btnWhereCancel, &QPushButton::clicked, this, &TfrmLayerSQLWhere::btnWhereCancelClick);
  connect(btnClearWhere, &QPushButton::clicked, this, &TfrmLayerSQLWhere::btnClearWhereClick);
  connect(memoWhere, &QPlainTextEdit::textChanged, this, &TfrmLayerSQLWhere::memoWhereChange);
  connect(btnOk, &QPushButton::clicked, this, &TfrmLayerSQLWhere::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmLayerSQLWhere::btnCancelClick);
  connect(btnLayerProperties, &QPushButton::clicked, this, &TfrmLayerSQLWhere::btnLayerPropertiesClick);
  connect(rbThemeUnique, &QRadioButton::clicked, this, &TfrmLayerSQLWhere::rbThemeUniqueClick);
  connect(rbThemeIntervals, &QRadioButton::clicked, this, &TfrmLayerSQLWhere::rbThemeUniqueClick);
  connect(btnThemeOk, &QPushButton::clicked, this, &TfrmLayerSQLWhere::btnThemeOkClick);
  connect(btnThemeCancel, &QPushButton::clicked, this, &TfrmLayerSQLWhere::btnThemeCancelClick);
  connect(btnPolyPropOk, &QPushButton::clicked, this, &TfrmLayerSQLWhere::btnPolyPropOkClick);
  connect(btnPolyPropCancel, &QPushButton::clicked, this, &TfrmLayerSQLWhere::btnPolyPropCancelClick);
  for (QPushButton *b : {btnStartColor, btnEndColor, btnDefaultColor})
    connect(b, &QPushButton::clicked, this, [this, b] { btnColorClick(b); });

  FsTmpIni = zkDefs->TempDir4Instance() + QLatin1Char('/') + SnapshotName;
  FFormShape = new TzkShapeForm(this);
  // These values stand when no settings are stored, and are also the fallback for a single missing
  // one.
  FStartColor = kOpaqueBlack;
  FEndColor = kOpaqueWhite;
  FDefaultColor = kOpaqueWhite;
  if (FFormShape->Open(zkDefs->KeyApp() + KeySuffix)) {
    FStartColor = ColorFromSetting(FFormShape->ValueGet(QStringLiteral("StartColor"), ColorToSetting(FStartColor)));
    FEndColor = ColorFromSetting(FFormShape->ValueGet(QStringLiteral("EndColor"), ColorToSetting(FEndColor)));
    FDefaultColor = ColorFromSetting(FFormShape->ValueGet(QStringLiteral("DefaultColor"), ColorToSetting(FDefaultColor)));
    cbParamsSymbols->setChecked(FFormShape->ValueGet(QStringLiteral("ParamsSymbols"), false));
  }
  FFormShape->Close();
  SetButtonColor(btnStartColor, FStartColor);
  SetButtonColor(btnEndColor, FEndColor);
  SetButtonColor(btnDefaultColor, FDefaultColor);

  // The start state is set through the setters, after the widgets exist, since they enable and
  // hide widgets as well as store flags. Neither mode is chosen yet, so the column list is
  // disabled.
  SetSelectionOnly(false);
  SetSelectionCommit(true);
  SetMode(swmNormal);
  SetHasChanged(false);
  msg(QString());
}

TfrmLayerSQLWhere::~TfrmLayerSQLWhere() {
  qApp->removeEventFilter(this);
  FDefs.reset();
  try {
    // The colours are read from the buttons and not from the fields, so a colour chosen in a panel
    // that was then cancelled is remembered for the next time too.
    if (zkDefs && FFormShape->Save(zkDefs->KeyApp() + KeySuffix)) {
      FFormShape->ValueSet(QStringLiteral("StartColor"), ColorToSetting(ButtonColor(btnStartColor)));
      FFormShape->ValueSet(QStringLiteral("EndColor"), ColorToSetting(ButtonColor(btnEndColor)));
      FFormShape->ValueSet(QStringLiteral("DefaultColor"), ColorToSetting(ButtonColor(btnDefaultColor)));
      FFormShape->ValueSet(QStringLiteral("ParamsSymbols"), cbParamsSymbols->isChecked());
    }
    FFormShape->Close();
  } catch (const std::exception &) {
    // Settings that cannot be written are not worth stopping the close for.
  }
}

int TfrmLayerSQLWhere::ShowModal() { return zkRunModal(*this, zkExecOkCancel); }

// The second panel of the status bar is for messages; the first holds the layer's caption, set by
// SetLayer.
void TfrmLayerSQLWhere::msg(const QString &s) { StatusBar->SetPanelText(1, s); }

int TfrmLayerSQLWhere::ColorToSetting(const TGIS_Color &c) {
  // Stored with red in the lowest byte and alpha in the highest, unlike the ARGB order of the
  // colour itself. Opaque red, FFFF0000 as ARGB, is stored as FF0000FF, which is -16776961 as a
  // signed integer. ColorFromSetting must mirror this order.
  return int(uint32_t(c.R()) | (uint32_t(c.G()) << 8) | (uint32_t(c.B()) << 16) | (uint32_t(c.A()) << 24));
}

TGIS_Color TfrmLayerSQLWhere::ColorFromSetting(int v) {
  const auto u = uint32_t(v);
  return TGIS_Color::FromARGB(uint8_t(u >> 24), uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16));
}

TGIS_Color TfrmLayerSQLWhere::ButtonColor(const QPushButton *btn) const {
  return TGIS_Color(btn->property(kColorProperty).toUInt());
}

void TfrmLayerSQLWhere::SetButtonColor(QPushButton *btn, const TGIS_Color &c) {
  btn->setProperty(kColorProperty, uint(c.ARGB));
  // Leaves a margin of four pixels on each side: a 48 by 24 button gets a 40 by 16 swatch. The
  // lower limit keeps the pixmap from having no size.
  const QSize size(std::max(8, btn->width() - 8), std::max(8, btn->height() - 8));
  QPixmap pix(size);
  pix.fill(QColor(c.R(), c.G(), c.B(), c.A()));
  btn->setIcon(QIcon(pix));
  btn->setIconSize(size);
}

// Moves each channel linearly from the start colour to the end colour as x goes from FdMin to
// FdMax, which the caller must set first. The result is opaque.
TGIS_Color TfrmLayerSQLWhere::RampColor(double x) const {
  // An empty range has no position to compute and would divide by zero.
  if (FdMin == FdMax) return FDefaultColor;
  auto channel = [&](int s, int e) {
    // The step may be negative. With a range of 0 to 4 and x = 1, a channel from 0 to 255 steps
    // 63.75, rounded to 64; from 255 to 0 it steps -64 and gives 191.
    const double step = std::nearbyint(double(e - s) * (x - FdMin) / (FdMax - FdMin));
    // An x outside the range would give a value that does not fit in a byte, so the channel stops
    // at 0 or 255.
    return uint8_t(std::clamp(double(s) + step, 0.0, 255.0));
  };
  return TGIS_Color::FromARGB(255, channel(FStartColor.R(), FEndColor.R()), channel(FStartColor.G(), FEndColor.G()),
                              channel(FStartColor.B(), FEndColor.B()));
}

// Starts the work on a layer. The scope and the snapshot must be taken before anything is changed,
// since restoreLayer brings back exactly these. A null layer just drops the operator list.
void TfrmLayerSQLWhere::SetLayer(TGIS_LayerVector *Value) {
  FLayer = TGIS_LayerHandle(Value);
  FDefs.reset();
  if (!Value) return;
  FsScopeCur = Value->Scope();
  QFile::remove(FsTmpIni);
  TGIS_ConfigIni cfg;
  Value->WriteConfigTo(cfg);
  cfg.SetSection(0);
  cfg.WriteInteger(QStringLiteral("Transparency"), Value->Transparency());
  cfg.Save(FsTmpIni);
  FDefs = std::make_unique<TzkLayerSQLWhereOpDefs>(Value);
  FDefs->Read();
  QString caption = Value->Caption();
  // Falls back to the file name and then to the layer's name, so the user can see which layer is
  // open even when it has no caption.
  if (caption.isEmpty()) caption = QFileInfo(Value->Path()).fileName();
  if (caption.isEmpty()) caption = Value->Name();
  StatusBar->SetPanelText(0, caption);
  // The text equals the layer's own scope, so the layer is neither given a new scope nor reopened;
  // the call fills the memo and the operator list.
  SetWhere(Value->Scope());
}

void TfrmLayerSQLWhere::reopenLayer() {
  // Reading the storage again would drop unsaved edits, and a layer held only in memory has
  // nothing to read back: those keep their rows, the scope applies to them all the same.
  const auto cs = Layer()->CS();
  if (Layer()->IsOpened() && !Layer()->Path().isEmpty() && !Layer()->MustSave()) {
    // The display stays as the window made it: opening reads the layer's own settings file.
    auto keep = TGIS_ParamsList::CreateVector();
    if (Layer()->ParamsList()) keep->Assign(*Layer()->ParamsList());
    const int transparency = Layer()->Transparency();
    Layer()->Close();
    Layer()->Open();
    if (Layer()->ParamsList()) Layer()->ParamsList()->Assign(*keep);
    Layer()->SetTransparency(transparency);
  }
  Layer()->SetCS(cs);
}

// The common way for a condition to take effect: layer, operator list, FsWhere and memo get the
// same text. The layer comes first, so if it refuses the scope with an exception, FsWhere still
// holds the earlier condition and btnWhereOkClick can go back to it. In selection-only mode the
// layer keeps its scope and the condition is merely held here until done.
void TfrmLayerSQLWhere::SetWhere(const QString &Value) {
  if (!FbSelectionOnly && Layer() && Layer()->Scope() != Value) {
    Layer()->SetScope(Value);
    reopenLayer();
  }
  if (FDefs) FDefs->SetWhere(Value);
  FsWhere = Value;
  // Setting the text fires textChanged at once. Without the flag memoWhereChange would take it for
  // typing and enable OK, even when SetLayer just loads the condition.
  FbSettingWhere = true;
  memoWhere->setPlainText(Value);
  FbSettingWhere = false;
  if (Layer() && Layer()->Viewer()) Layer()->Viewer()->InvalidateWholeMap();
}

void TfrmLayerSQLWhere::SetHasChanged(bool Value) {
  FbHasChanged = Value;
  enableButtons();
}

// In selection-only mode the condition mode is fixed and columns can be clicked at once. Otherwise
// both modes are unchecked and the column list waits for the user to choose one. The choice
// between selected and all values is locked to "all" in both cases.
void TfrmLayerSQLWhere::SetSelectionOnly(bool Value) {
  FbSelectionOnly = Value;
  setChecked(rbModeWhere, Value);
  if (!Value) setChecked(rbModeTheme, false);
  rbModeWhere->setEnabled(!Value);
  rbModeTheme->setEnabled(!Value);
  rbAllValues->setChecked(true);
  rgAllOrSelected->setEnabled(false);
  lvCols->setEnabled(Value);
}

void TfrmLayerSQLWhere::enableButtons() {
  // isHidden gives the panel's own state, whether or not the dialog itself is on screen. While a
  // panel is open the main buttons are off, so its work must be finished or cancelled first.
  const bool free = panWhereDef->isHidden() && panThemeDef->isHidden() && panPolyProp->isHidden();
  btnClearWhere->setEnabled(free);
  btnOk->setEnabled(free && FbHasChanged);
  btnCancel->setEnabled(free);
  btnLayerProperties->setEnabled(free);
}

void TfrmLayerSQLWhere::centre(QWidget *pan) {
  pan->adjustSize();
  // Half of the space left over goes on each side: a panel 400 wide in a window of 600 lands at x
  // = 100. A panel larger than the window starts at 0, so its upper left corner stays in view.
  pan->move(std::max(0, (width() - pan->width()) / 2), std::max(0, (height() - pan->height()) / 2));
  pan->show();
  pan->raise();
}

void TfrmLayerSQLWhere::resizeEvent(QResizeEvent *event) {
  QDialog::resizeEvent(event);
  // centre also raises, so the order matters: the colour panel ends up above the theme panel,
  // which can be open under it, and the search notice above both.
  for (QWidget *pan : {static_cast<QWidget *>(panWhereDef), static_cast<QWidget *>(panThemeDef),
                       static_cast<QWidget *>(panPolyProp), static_cast<QWidget *>(panModeSearching)})
    if (!pan->isHidden()) centre(pan);
}

void TfrmLayerSQLWhere::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // A spontaneous show comes from the window system, for instance when the window is restored
  // after being minimised. Filling the columns again then would also clear the change flag.
  if (!event->spontaneous()) FormShow();
}

void TfrmLayerSQLWhere::FormShow() {
  if (FbSelectionOnly) setWindowTitle(lblCaptionSelectionOnly->text());
  lvCols->clear();
  if (Layer()) {
    Layer()->Open();
    // Joined database tables are not offered: the layers of this program have none.
    for (int i = 0; i < Layer()->FieldCount(); ++i) new QTreeWidgetItem(lvCols, QStringList{Layer()->FieldInfo(i).Name});
  }
  lvCols->resizeColumnToContents(0);
  SetHasChanged(false);
}

// Records the column and its kind and opens the panel for the chosen mode. Clicks are ignored
// while a panel is open, since the column must not change under it.
void TfrmLayerSQLWhere::lvColsClick(QTreeWidgetItem *item) {
  if (FMode != swmNormal) return;
  if (!rbModeWhere->isChecked() && !rbModeTheme->isChecked()) {
    msg(lblNoMode->text());
    return;
  }
  if (!item || !Layer()) return;
  FFldCurName.clear();
  FbNumeric = false;
  FbString = false;
  const int idx = Layer()->FindField(item->text(0));
  if (idx < 0) return;
  const TGIS_FieldInfo &f = Layer()->FieldInfo(idx);
  FFldCurName = f.Name;
  // Dates count as numeric: they get the ordering operators, and intervals in the theme panel. A
  // column of some other type leaves both flags false and is offered no operators.
  FbNumeric = f.FieldType == TGIS_FieldType::Number || f.FieldType == TGIS_FieldType::Float ||
              f.FieldType == TGIS_FieldType::Date;
  FbString = f.FieldType == TGIS_FieldType::String;
  SetMode(rbModeWhere->isChecked() ? swmWhereDef : swmThemeDef);
}

void TfrmLayerSQLWhere::SetMode(TLayerSQLWhereMode Value) {
  // Set before the values are read below. Reading lets events through, and lvColsClick turns a new
  // click away as soon as the mode is not swmNormal.
  FMode = Value;
  switch (Value) {
  case swmWhereDef:
    panThemeDef->hide();
    panPolyProp->hide();
    lblFldCurName->setText(FFldCurName);
    edtCurValue->clear();
    rgAllOrSelectedClick();
    centre(panWhereDef);
    lbOps->clear();
    if (FDefs)
      for (int i = 0; i < FDefs->Count(); ++i) {
        const TzkLayerSQLWhereOpFormat fmt = FDefs->ItemsGet(i)->DataFormat();
        // A number column gets the comparisons and "in"; a text column gets "=", "<>", "in" and
        // the "like" forms.
        const bool fits = fmt == swofNumString || (FbString && fmt == swofStringOnly) || (FbNumeric && fmt == swofNumOnly);
        if (!(FbString || FbNumeric) || !fits) continue;
        auto *row = new QListWidgetItem(FDefs->ItemsGet(i)->Txt(), lbOps);
        // The row keeps the operator's index in FDefs, because operators are left out of the list
        // and row numbers therefore do not match it.
        row->setData(Qt::UserRole, i);
      }
    if (lbOps->count() > 0) lbOps->setCurrentRow(0);
    edtCurValue->setFocus();
    break;
  case swmThemeDef:
    panWhereDef->hide();
    panPolyProp->hide();
    centre(panThemeDef);
    themeValuesGather();
    break;
  case swmPolyProp:
    // The theme panel is not hidden: the colour panel opens on top of it, and both go away
    // together when the mode returns to swmNormal.
    centre(panPolyProp);
    break;
  case swmNormal:
    panWhereDef->hide();
    panThemeDef->hide();
    panPolyProp->hide();
    break;
  }
  enableButtons();
}

void TfrmLayerSQLWhere::rbModeWhereClick() { lvCols->setEnabled(true); }
void TfrmLayerSQLWhere::rbModeThemeClick() { lvCols->setEnabled(true); }

// Installed on the application by readValues, so it sees the events of the whole program and not
// just this dialog's. Escape is consumed here, since passed on it would reach the dialog and close
// the panel behind.
bool TfrmLayerSQLWhere::eventFilter(QObject *watched, QEvent *event) {
  if (FbReading) {
    switch (event->type()) {
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        FbStopReading = true;
        return true;
      }
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
      // No other work of the window starts while the values are read.
      return true;
    default:
      break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Collects the column's distinct non-blank values, sorted, from the rows in the layer's current
// scope. Case is ignored, so "Abc" and "abc" give one entry, spelled as first met. With numeric
// set it also widens FdMin and FdMax, which the caller must reset beforehand. If the user presses
// Escape the values found so far are returned.
QStringList TfrmLayerSQLWhere::readValues(bool numeric) {
  QStringList values;
  if (!Layer() || FFldCurName.isEmpty()) return values;
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  centre(panModeSearching);
  FbReading = true;
  FbStopReading = false;
  qApp->installEventFilter(this);
  // Takes the filter away and hides the notice however the function ends, also when reading a row
  // throws. A filter left with FbReading set would swallow the mouse in the whole program.
  struct Done {
    TfrmLayerSQLWhere *frm;
    ~Done() {
      qApp->removeEventFilter(frm);
      frm->FbReading = false;
      frm->panModeSearching->hide();
    }
  } done{this};
  for (TGIS_Shape *shp : Layer()->Loop()) {
    const QString v = shp->GetFieldAsString(FFldCurName);
    if (!v.trimmed().isEmpty()) {
      if (numeric) {
        const double d = shp->GetFieldAsFloat(FFldCurName);
        FdMin = std::min(FdMin, d);
        FdMax = std::max(FdMax, d);
      }
      // The list is kept sorted while it grows, so a binary search finds both the duplicate and
      // the place for a new value.
      const auto at = std::lower_bound(values.begin(), values.end(), v,
                                       [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
      if (at == values.end() || collator.compare(*at, v) != 0) values.insert(at, v);
    }
    // Runs once per row, which is what lets the notice be painted and the Escape key arrive during
    // the loop.
    QCoreApplication::processEvents();
    if (FbStopReading) break;
  }
  return values;
}

void TfrmLayerSQLWhere::rgAllOrSelectedClick() {
  if (FFldCurName.isEmpty() || !Layer()) return;
  TWaitCursor wait;
  // In selection-only mode the layer's scope stays, so the values come from the rows that can
  // really be selected.
  const bool all = rbAllValues->isChecked() && !FbSelectionOnly;
  const QString scope = Layer()->Scope();
  // Lifts the scope directly on the layer and not through SetWhere, which would change the
  // condition and the memo as well. It must be put back on both ways out, or the layer would go on
  // without its condition.
  if (all) Layer()->SetScope(QString());
  QStringList values;
  try {
    values = readValues(false);
  } catch (...) {
    if (all) Layer()->SetScope(scope);
    throw;
  }
  if (all) Layer()->SetScope(scope);
  msg(fill(lblCountUniqValues->text(), QString::number(values.size())));
  lbValues->clear();
  lbValues->addItems(values);
}

void TfrmLayerSQLWhere::lbValuesClick() {
  QListWidgetItem *opRow = lbOps->currentItem();
  QListWidgetItem *item = lbValues->currentItem();
  if (!opRow || !item || !FDefs) return;
  const TzkLayerSQLWhereOpDef *op = FDefs->ItemsGet(opRow->data(Qt::UserRole).toInt());
  QString v = item->text();
  // Quoted, so that a comma inside a text does not split it when "in" reads the list back. For
  // numbers a decimal comma becomes a point for the same reason.
  if (FbString) v = TGIS_Filter::Quote(v);
  else v.replace(QLatin1Char(','), QLatin1Char('.'));
  // For "in" a click adds to the list: with 1 in the field, clicking 2 gives 1,2. The other
  // operators take one value, so the click replaces it.
  if (op->Op() == swoIN && !edtCurValue->text().isEmpty()) edtCurValue->setText(edtCurValue->text() + QLatin1Char(',') + v);
  else edtCurValue->setText(v);
}

void TfrmLayerSQLWhere::btnWhereOkClick() {
  QListWidgetItem *opRow = lbOps->currentItem();
  const QString value = edtCurValue->text();
  if (!opRow || value.trimmed().isEmpty() || !FDefs) return;
  TzkLayerSQLWhereOpDef *op = FDefs->ItemsGet(opRow->data(Qt::UserRole).toInt());
  try {
    SetWhere(op->Add2Where(FFldCurName, value));
  } catch (const Exception &e) {
    // The new text may already be stored in the operator list when the layer refuses it, so the
    // list is set back to the condition still in force. The panel stays open with the value for
    // the user to correct.
    FDefs->SetWhere(FsWhere);
    msg(e.Message());
    return;
  }
  SetMode(swmNormal);
  SetHasChanged(true);
}

void TfrmLayerSQLWhere::btnWhereCancelClick() { SetMode(swmNormal); }

void TfrmLayerSQLWhere::btnClearWhereClick() {
  if (FsWhere.isEmpty()) return;
  SetWhere(QString());
  SetHasChanged(true);
}

void TfrmLayerSQLWhere::memoWhereChange() {
  if (!FbSettingWhere) SetHasChanged(true);
}

void TfrmLayerSQLWhere::btnOkClick() {
  const QString text = memoWhere->toPlainText();
  try {
    // Checked before the layer is touched: a typing error in the memo shows as a message and
    // leaves the window open.
    TGIS_Filter::Parse(text);
    SetWhere(text);
  } catch (const Exception &e) {
    msg(e.Message());
    return;
  }
  // done merely closes an open panel when the mode is not swmNormal, so the mode is reset first.
  SetMode(swmNormal);
  done(QDialog::Accepted);
}

void TfrmLayerSQLWhere::btnCancelClick() { done(QDialog::Rejected); }

void TfrmLayerSQLWhere::btnLayerPropertiesClick() {
  if (!Layer()) return;
  // The main window's legend control repaints with the layer; without one the dialog works alone.
  QWidget *main = zkDefs && zkDefs->ViewerWnd() ? zkDefs->ViewerWnd()->window() : nullptr;
  TGIS_ControlLegend *legend = main ? main->findChild<TGIS_ControlLegend *>() : nullptr;
  TGIS_ControlLegendForm::ShowLayerProperties(Layer(), legend, this);
}

// Undoes the window's work in an order that matters. The scope comes first, so that reopening
// reads with the old one. The snapshot comes last, because reopenLayer deliberately keeps the
// display sections as they are, and these may be the new theme. A layer with an ObjectId field is
// not reopened.
void TfrmLayerSQLWhere::restoreLayer() {
  Layer()->SetScope(FsScopeCur);
  const auto cs = Layer()->CS();
  if (Layer()->FindField(QStringLiteral("ObjectId")) < 0) reopenLayer();
  Layer()->SetCS(cs);
  // Read into the layer without making the snapshot its settings file.
  TGIS_ConfigIni cfg;
  if (cfg.Load(FsTmpIni)) Layer()->ReadConfigFrom(cfg);
  if (Layer()->Viewer()) Layer()->Viewer()->InvalidateWholeMap();
}

void TfrmLayerSQLWhere::done(int r) {
  // Escape and the window's close button also end here, through QDialog. With a panel open they
  // close the panel, and the dialog stays.
  if (FMode != swmNormal) {
    SetMode(swmNormal);
    return;
  }
  if (Layer()) {
    try {
      if (r == QDialog::Accepted) {
        if (!FbSelectionOnly) Layer()->RecalcExtent();
        else if (FbSelectionCommit) {
          Layer()->DeselectAll();
          for (TGIS_Shape *shp : Layer()->Loop(GisWholeWorld(), FsWhere))
            if (TGIS_Shape *e = shp->MakeEditable()) e->SetSelected(true);
        }
      } else if (!FbSelectionOnly) {
        restoreLayer();
      }
    } catch (const Exception &e) {
      // An error is shown, but the dialog still closes with the result asked for.
      Questions().MessageBox({mtError, QString(), e.Message(), {mbOK}, {}, {}});
    }
  }
  QDialog::done(r);
}

// --- Theme -------------------------------------------------------------------------------------

void TfrmLayerSQLWhere::rbThemeUniqueClick() {
  const bool intervals = rbThemeIntervals->isChecked();
  for (QLineEdit *e : {edtThemeIntervalsStart, edtThemeIntervalsWidth, edtThemeIntervalsCount}) e->setEnabled(intervals);
}

void TfrmLayerSQLWhere::themeValuesGather() {
  TWaitCursor wait;
  // Starts with the range turned inside out, so the first value read becomes both minimum and
  // maximum. With no values it stays that way, which is why the range is shown only for a list
  // that is not empty.
  FdMin = std::numeric_limits<double>::max();
  FdMax = std::numeric_limits<double>::lowest();
  const QStringList values = readValues(FbNumeric);
  lblThemeCount->setText(fill(lblCountUniqValues->text(), QString::number(values.size())));
  rbThemeIntervals->setEnabled(FbNumeric);
  if (!FbNumeric) rbThemeUnique->setChecked(true);
  if (FbNumeric && !values.isEmpty()) {
    lblThemeMin->setText(zkFormatFloat(lblMinValue->text(), FdMin));
    lblThemeMax->setText(zkFormatFloat(lblMaxValue->text(), FdMax));
    // Suggests eight equal intervals: values from 10 to 90 give start 10.0, width 10.0 and count
    // 8. The numbers are written with a decimal point, which btnThemeOkClick expects when it reads
    // them back.
    edtThemeIntervalsStart->setText(QString::number(FdMin, 'f', 1));
    edtThemeIntervalsWidth->setText(QString::number((FdMax - FdMin) / 8, 'f', 1));
    edtThemeIntervalsCount->setText(QStringLiteral("8"));
  } else {
    for (QLabel *l : {lblThemeMin, lblThemeMax}) l->clear();
    for (QLineEdit *e : {edtThemeIntervalsStart, edtThemeIntervalsWidth, edtThemeIntervalsCount}) e->clear();
  }
  for (QWidget *w : std::initializer_list<QWidget *>{hdrThemeIntervalsStart, edtThemeIntervalsStart, hdrThemeIntervalsWidth,
                                                     edtThemeIntervalsWidth, hdrThemeIntervalsCount, edtThemeIntervalsCount,
                                                     lblThemeMin, lblThemeMax})
    w->setVisible(FbNumeric);
  lbThemeValues->clear();
  lbThemeValues->addItems(values);
  // Called by hand, since setChecked above does not fire clicked and the fields would keep their
  // earlier enabled state.
  rbThemeUniqueClick();
}

// Checks the input of the theme panel and goes on to the colours; the classes themselves are made
// in btnPolyPropOkClick. For a wrong value the panel stays open, with the message in the status
// bar and the focus on the field.
void TfrmLayerSQLWhere::btnThemeOkClick() {
  if (rbThemeUnique->isChecked()) {
    const int selected = int(lbThemeValues->selectedItems().size());
    const int n = selected > 0 ? selected : lbThemeValues->count();
    if (n > kMaxUniqueValues) {
      msg(fill(fill(lblErrMaxUniqueValues->text(), QString::number(kMaxUniqueValues)), QString::number(n)));
      lbThemeValues->setFocus();
      return;
    }
  } else {
    auto bad = [this](QLabel *hdr, QLineEdit *edt) {
      msg(fill(fill(lblErrValue->text(), hdr->text()), edt->text()));
      edt->setFocus();
    };
    bool ok = false;
    const double start = QLocale::c().toDouble(edtThemeIntervalsStart->text().trimmed(), &ok);
    if (!ok) return bad(hdrThemeIntervalsStart, edtThemeIntervalsStart);
    const double width = QLocale::c().toDouble(edtThemeIntervalsWidth->text().trimmed(), &ok);
    if (!ok) return bad(hdrThemeIntervalsWidth, edtThemeIntervalsWidth);
    const int count = edtThemeIntervalsCount->text().trimmed().toInt(&ok);
    if (!ok) return bad(hdrThemeIntervalsCount, edtThemeIntervalsCount);
    // From here FdMin is the start the user typed, no longer the smallest value found.
    FdMin = start;
    FdWidth = width;
    FiCount = count;
  }
  switch (Layer() ? Layer()->DefaultShapeType() : TGIS_ShapeType::Unknown) {
  case TGIS_ShapeType::Polygon:
  case TGIS_ShapeType::Arc:
  case TGIS_ShapeType::Point:
  case TGIS_ShapeType::MultiPoint:
    SetMode(swmPolyProp);
    break;
  default:
    break;
  }
}

void TfrmLayerSQLWhere::btnThemeCancelClick() { SetMode(swmNormal); }
void TfrmLayerSQLWhere::btnPolyPropCancelClick() { SetMode(swmNormal); }

void TfrmLayerSQLWhere::btnColorClick(QPushButton *btn) {
  const TGIS_Color c = ButtonColor(btn);
  const TColorAnswer answer = Questions().ChooseColor(QString(), QColor(c.R(), c.G(), c.B()));
  if (!answer.Accepted || !answer.Color.isValid()) return;
  // A chosen colour is opaque: the dialog's colour carries no alpha the kit could use.
  const QColor q = answer.Color;
  SetButtonColor(btn, TGIS_Color::FromARGB(255, uint8_t(q.red()), uint8_t(q.green()), uint8_t(q.blue())));
}

// Styles the display section that is current in the layer's list, so the caller adds a class
// before calling. The colour goes to area, line and marker alike, while the legend flag is set
// just for the kind of shape the layer holds.
void TfrmLayerSQLWhere::classStyle(const TGIS_Color &c, bool bLegend, bool bSymbol) {
  auto *sec = Layer()->ParamsList()->ParamsVector();
  if (!sec) return;
  switch (Layer()->DefaultShapeType()) {
  case TGIS_ShapeType::Polygon: sec->Area.ShowLegend = bLegend; break;
  case TGIS_ShapeType::Arc: sec->Line.ShowLegend = bLegend; break;
  case TGIS_ShapeType::Point:
  case TGIS_ShapeType::MultiPoint: sec->Marker.ShowLegend = bLegend; break;
  default: break;
  }
  sec->Area.Color = c;
  sec->Line.Color = c;
  sec->Marker.Color = c;
  if (!bSymbol) return;
  sec->Area.Pattern = TGIS_BrushStyle(FPolySym);
  sec->Line.Style = TGIS_PenStyle(FArcSym);
  sec->Marker.Style = TGIS_MarkerStyle(FMarkerSym);
  // The counters give the next class another symbol and start over at the end: area patterns run
  // from 2 to 7, so the seventh class has the first one's pattern again. Line styles run from 0 to
  // 5 and markers from 0 to 7. They move together, whichever of them the layer uses.
  FPolySym = FPolySym >= 7 ? 2 : FPolySym + 1;
  FArcSym = FArcSym >= 5 ? 0 : FArcSym + 1;
  FMarkerSym = FMarkerSym >= 7 ? 0 : FMarkerSym + 1;
}

void TfrmLayerSQLWhere::btnPolyPropOkClick() {
  if (!Layer() || !Layer()->ParamsList() || FFldCurName.isEmpty()) return;
  FStartColor = ButtonColor(btnStartColor);
  FEndColor = ButtonColor(btnEndColor);
  FDefaultColor = ButtonColor(btnDefaultColor);
  FPolySym = 2;
  FArcSym = 0;
  FMarkerSym = 0;
  const bool symbols = cbParamsSymbols->isChecked();
  TGIS_ParamsList *list = Layer()->ParamsList();
  // The old classes go first. The section left holds the default look, for rows that fall in no
  // class, and the classes are added after it.
  list->Clear();
  classStyle(FDefaultColor, false, false);
  list->Params()->Query.clear();
  // Opaque white as default colour means that rows outside the classes are not drawn at all.
  list->Params()->Visible = !(FDefaultColor == kOpaqueWhite);
  const QString fld = zkLayerSQLWhereFieldRef(FFldCurName);
  if (rbThemeUnique->isChecked()) {
    // The ramp runs over row positions here and not over the values, so text columns get colours
    // too. With four values from black to white, the second one, at position 1, gets grey level
    // 64.
    FdMin = 0;
    FdMax = lbThemeValues->count();
    const bool anySelected = !lbThemeValues->selectedItems().isEmpty();
    for (int i = 0; i < lbThemeValues->count(); ++i) {
      QListWidgetItem *item = lbThemeValues->item(i);
      // A skipped row still counts in the ramp: a value has the same colour whether it is chosen
      // alone or with the others.
      if (anySelected && !item->isSelected()) continue;
      list->Add();
      TGIS_ParamsSection *sec = list->Params();
      sec->Visible = true;
      sec->Legend = QStringLiteral("%1: %2").arg(FFldCurName, item->text());
      sec->Query = QStringLiteral("%1 = %2").arg(fld, classValue(FbString, item->text()));
      classStyle(RampColor(i), true, symbols);
    }
  } else {
    // FdMax is derived from the typed numbers, so the ramp spans the intervals and not the data:
    // start 0, width 10 and count 3 give 0 to 30.
    FdMax = FiCount * FdWidth + FdMin;
    for (int e = 0; e < FiCount; ++e) {
      const double b = FdMin + e * FdWidth;
      const QString lo = QString::number(b, 'f', 2);
      const QString hi = QString::number(b + FdWidth, 'f', 2);
      list->Add();
      TGIS_ParamsSection *sec = list->Params();
      sec->Visible = true;
      // The legend is read by the user, the query by the layer.
      sec->Legend = QStringLiteral("%1: %2 - %3").arg(FFldCurName, zkFormatFloatShown(QStringLiteral("%.2f"), b),
                                                      zkFormatFloatShown(QStringLiteral("%.2f"), b + FdWidth));
      // The lower bound is left out and the upper one included, so neighbouring classes do not
      // share a value: with bounds 0, 10 and 20, the value 10 belongs to the first class and not
      // to the second.
      sec->Query = QStringLiteral("(%1 > %2) and (%1 <= %3)").arg(fld, lo, hi);
      // An interval is coloured by its lower bound. In the range 0 to 30 the class from 20 to 30
      // lies two thirds along the ramp.
      classStyle(RampColor(b), true, symbols);
    }
  }
  if (Layer()->Viewer()) Layer()->Viewer()->InvalidateWholeMap();
  // Lets the user confirm with OK even when the condition itself is unchanged. The theme is
  // already on the layer; cancelling brings back the snapshot.
  SetHasChanged(true);
  SetMode(swmNormal);
}
