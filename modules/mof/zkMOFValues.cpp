/*
 * Holds the built-in value lists and the grouping levels, and turns a category's field settings
 * into a tree of objects and that tree into legend classes. zkMOFNivaerPrepare picks the levels in
 * use, File then walks them to place one object at a time, and NivaerParams writes a drawing
 * section per leaf group into a layer. File matches a field to a level by the definition's
 * address, so the fields and the level list must take their definitions from the same owner. The
 * tree holds plain pointers to the objects, so it must be cleared or filled again before they go.
 */
#include "modules/mof/zkMOFValues.h"

#include "editing/zkFeature.h"
#include "kit/GisFilter.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "modules/tkp_rbpis/zkRBPISCodes.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"

// The returned pointer stays good while the list grows: the vector moves its unique_ptrs, not the
// values they hold.
TzkMOFValue *TzkMOFValues::Add(const QString &sValue) {
  auto v = std::make_unique<TzkMOFValue>();
  v->FsValue = sValue;
  FItems.push_back(std::move(v));
  return FItems.back().get();
}

TzkMOFValuesList::TzkMOFValuesList() {
  const auto list = [this](const char *sName, std::initializer_list<const char *> Values) {
    FItems.push_back(std::make_unique<TzkMOFValues>(QString::fromUtf8(sName)));
    for (const char *v : Values) FItems.back()->Add(QString::fromUtf8(v));
    return FItems.back().get();
  };
  list("-", {});
  list("Kulturarv", {"Kulturspår", "Byggnad", "Historia", "Personhistoria", "Berättelse", "Samiskt ortnamn"});
  list("Rovdjur", {"Lo", "Varg", "Björn", "Järv", "Kungsörn", "Havssörn"});
  TzkMOFValues *anl = list("Anläggning", {});
  const TzkRBPISAnlaggningTyper *typer = GetRBPISDefs()->AnlaggningTyper();
  // Texts, fonts and symbols are copied, so a list shows the facility types as they are when it is
  // constructed.
  for (int i = 0; i < typer->Count(); ++i) {
    TzkMOFValue *v = anl->Add(typer->ItemsGet(i)->Txt());
    v->FsPunktFont = typer->ItemsGet(i)->Font();
    v->FiPunktSymbol = typer->ItemsGet(i)->Symbol();
  }
  list("FlyttLeder", {"Flyttningsbete", "Flyttningsbete av riksint", "Helikopterdrivning", "Konventionsled",
                      "Konventionsled av riksint", "Led", "Led av riksintresse", "Röjd led", "Röjd led av riksintresse",
                      "Samlingsstråk", "Samlingsstråk av riksintr", "Vandringsstig", "Vandringsstig av riksintr"});
  TzkMOFValues *stg = list("Stängsel", {"Riksgränsstängsel", "Byskiljande stängsel", "Bystängsel", "Konventionsstängsel",
                                        "Konv.stg uppf o bek av S", "Konv.stg uppf o bek av N", "Konv.stg ej uppfört (S)",
                                        "Konv.stg ej uppfört (N)", "Konv.stg ej i stg.prot", "Rivet", "Spärrstängsel",
                                        "Styrarmar, fångstarmar", "Arbetshage", "Beteshage", "Utfodringshage", "Rasthage",
                                        "Övergångshage", "Övriga stängsel"});
  // All fence values share one line symbol, and three of them also get other written forms. The
  // separator is ";" alone, so "Styrarm;Styrarmar;Styrarmar, fångstarmar" is three forms and the
  // comma belongs to the last one.
  for (int i = 0; i < stg->Count(); ++i) {
    TzkMOFValue *v = stg->ItemsGet(i);
    v->FsLinjeFont = QStringLiteral("Standard");
    v->FiLinjeSymbol = 3;
    if (v->FsValue == QStringLiteral("Byskiljande stängsel")) v->FsAlias = QStringLiteral("Byskiljande");
    else if (v->FsValue == QStringLiteral("Styrarmar, fångstarmar"))
      v->FsAlias = QStringLiteral("Styrarm;Styrarmar;Styrarmar, fångstarmar");
    else if (v->FsValue == QStringLiteral("Övriga stängsel")) v->FsAlias = QStringLiteral("Övrig stängsel,beteshage;Övriga");
  }
}

TzkMOFValues *TzkMOFValuesList::Find(const QString &sName) const {
  for (const auto &v : FItems)
    if (v->Name().compare(sName, Qt::CaseInsensitive) == 0) return v.get();
  return nullptr;
}

QString TzkMOFKategoriNivaDef::Namn() const {
  switch (FNiva) {
    case knForsta: return QStringLiteral("Nivå 1");
    case knAndra: return QStringLiteral("Nivå 2");
    case knTredje: return QStringLiteral("Nivå 3");
    default: return QStringLiteral("-");
  }
}

TzkMOFKategoriNivaer::~TzkMOFKategoriNivaer() { Clear(); }

// Deletes the definitions in an owning list; a borrowing one just forgets them. Fields and
// borrowing lists keep raw pointers to the definitions, so the owner must outlive them.
void TzkMOFKategoriNivaer::Clear() {
  if (FbOwns)
    for (TzkMOFKategoriNivaDef *d : FItems) delete d;
  FItems.clear();
}

// Appends to whatever is there, so the count is 4 only for a list that was empty. knIngen goes in
// first because both lookups fall back to the first entry.
int TzkMOFKategoriNivaer::Read() {
  for (TzkMOFKategoriNiva n : {knIngen, knForsta, knAndra, knTredje}) FItems.push_back(new TzkMOFKategoriNivaDef(n));
  return Count();
}

TzkMOFKategoriNivaDef *TzkMOFKategoriNivaer::Find(TzkMOFKategoriNiva n) const {
  for (TzkMOFKategoriNivaDef *d : FItems)
    if (d->Niva() == n) return d;
  return FItems.at(0);
}

// Blanks around the digit are accepted: " 2 " gives the second level, while "", "0", "4" and "x"
// all give the first entry.
TzkMOFKategoriNivaDef *TzkMOFKategoriNivaer::Find(const QString &s) const {
  bool ok = false;
  const int n = s.trimmed().toInt(&ok);
  if (!ok || n < 1 || n > 3) return FItems.at(0);
  return Find(TzkMOFKategoriNiva(n));
}

// FsFldName is left alone, since it ties the field to its column and is set once, by TzkMOFFields.
void TzkMOFField::ReSet() {
  FsNamn.clear();
  FbUse = false;
  FsValuesNameFld.clear();
  FValuesFld = nullptr;
  FNiva = nullptr;
}

// The value list and the level are shared with the source field by pointer, not copied.
TzkMOFField *TzkMOFField::Assign(const TzkMOFField &s) {
  FsNamn = s.FsNamn;
  FbUse = s.FbUse;
  FsValuesNameFld = s.FsValuesNameFld;
  FValuesFld = s.FValuesFld;
  FNiva = s.FNiva;
  return this;
}

TzkMOFFields::TzkMOFFields() {
  for (int i = 1; i <= 5; ++i) {
    FItems.push_back(std::make_unique<TzkMOFField>());
    FItems.back()->FsFldName = QStringLiteral("StringFld%1").arg(i);
  }
}

void TzkMOFFields::Assign(const TzkMOFFields &s) {
  for (int i = 0; i < Count() && i < s.Count(); ++i) ItemsGet(i)->Assign(*s.ItemsGet(i));
}

void TzkMOFFields::ReSet() {
  for (const auto &f : FItems) f->ReSet();
}

// Stops at the first level no field uses: fields on levels 1 and 3 give the list 1, none, and the
// field on level 3 does not group. Nivaer must be a borrowing list (bOwns false), because it
// receives the address of a static definition that an owning Clear would delete.
void zkMOFNivaerPrepare(const TzkMOFFields &Fields, TzkMOFKategoriNivaer &Nivaer) {
  Nivaer.Clear();
  for (TzkMOFKategoriNiva n : {knForsta, knAndra, knTredje}) {
    TzkMOFKategoriNivaDef *found = nullptr;
    for (int i = 0; i < Fields.Count() && !found; ++i)
      if (Fields.ItemsGet(i)->Niva() && Fields.ItemsGet(i)->Niva()->Niva() == n) found = Fields.ItemsGet(i)->Niva();
    if (!found) break;
    Nivaer.Add(found);
  }
  // Always the "none" level last, so that filing ends and a level list is never empty.
  static TzkMOFKategoriNivaDef ingen(knIngen);
  Nivaer.Add(&ingen);
}

TzkMOFNivaFeature::TzkMOFNivaFeature() = default;
TzkMOFNivaFeature::~TzkMOFNivaFeature() = default;

void TzkMOFNivaFeature::Clear() {
  FChildren.reset();
  FFeatures.clear();
  FsNivaNamn.clear();
  FsNivaValue.clear();
  FsFldName.clear();
}

void TzkMOFNivaFeatures::Clear() {
  FItems.clear();
  FLayer = nullptr;
  FParams = nullptr;
}

TzkMOFNivaFeature *TzkMOFNivaFeatures::first() {
  if (FItems.empty()) FItems.push_back(std::make_unique<TzkMOFNivaFeature>());
  return FItems.front().get();
}

// Values and Fields run in parallel: Values[1] belongs to the field on "StringFld2". With that
// field captioned "Typ" on the first level and the value "Led", the node "Typ: Led" is found or
// made, and the object lands in the unnamed node among its children once the "none" level is
// reached.
void TzkMOFNivaFeatures::File(TzkFeature *Item, const QString (&Values)[5], const TzkMOFFields &Fields,
                              const TzkMOFKategoriNivaer &Nivaer) {
  if (!Item || Item->Deleted()) return;
  TzkMOFNivaFeatures *level = this;
  for (int n = 0; n < Nivaer.Count(); ++n) {
    const TzkMOFKategoriNivaDef *def = Nivaer.ItemsGet(n);
    int field = -1;
    if (def->Niva() != knIngen)
      for (int i = 0; i < Fields.Count() && field < 0; ++i)
        if (Fields.ItemsGet(i)->Niva() == def) field = i;
    const QString value = field >= 0 ? Values[field] : QString();
    // The "none" level and an empty value both end the descent here; deeper levels are not tried,
    // even when their fields have values.
    if (value.isEmpty()) {
      level->first()->FFeatures.push_back(Item);
      return;
    }
    const QString text = Fields.ItemsGet(field)->Namn() + QStringLiteral(": ") + value;
    TzkMOFNivaFeature *node = nullptr;
    // "led" and "Led" share one node, which keeps the spelling of the object filed first.
    for (const auto &it : level->FItems)
      if (it->FsNivaNamn.compare(text, Qt::CaseInsensitive) == 0) {
        node = it.get();
        break;
      }
    if (!node) {
      level->FItems.push_back(std::make_unique<TzkMOFNivaFeature>());
      node = level->FItems.back().get();
      node->FsNivaValue = value;
      node->FsNivaNamn = text;
      node->FsFldName = Fields.ItemsGet(field)->FldName();
    }
    // Also made below the last value, so a leaf group is a node one step under the value its
    // objects share.
    if (!node->FChildren) node->FChildren = std::make_unique<TzkMOFNivaFeatures>();
    level = node->FChildren.get();
  }
  // A list without the closing "none" level still keeps the object.
  level->first()->FFeatures.push_back(Item);
}

void TzkMOFNivaFeatures::NivaerParams(TGIS_LayerVector *lay, const std::function<TGIS_Shape *(TzkFeature *)> &Shape) {
  // With a single top node there is nothing to tell apart, so the layer keeps the sections it has.
  if (!lay || Count() <= 1) return;
  lay->ParamsList()->Clear();
  bool first = true;
  params(lay, QString(), QString(), Shape, first);
}

// Walks down the tree, adding one condition to the query and one word to the legend per named
// node. "Led" on the first level and "Röjd" on the second give the legend "Led  Röjd" and two
// "like" conditions joined by "and". bFirst is shared by the whole recursion, as the remaining
// section can be reused just once.
void TzkMOFNivaFeatures::params(TGIS_LayerVector *lay, const QString &sQuery, const QString &sLegend,
                                const std::function<TGIS_Shape *(TzkFeature *)> &Shape, bool &bFirst) {
  for (const auto &node : FItems) {
    if (!node->FsFldName.isEmpty() && !node->FsNivaValue.isEmpty()) {
      const QString query = ((sQuery.isEmpty() ? QString() : sQuery + QStringLiteral(" and ")) +
                             QStringLiteral("%1 like %2 ").arg(node->FsFldName, TGIS_Filter::Quote(TGIS_Filter::Upper(node->FsNivaValue))))
                                .trimmed();
      const QString legend = ((sLegend.isEmpty() ? QString() : sLegend + QStringLiteral("  ")) + node->FsNivaValue + u' ').trimmed();
      if (node->FChildren) node->FChildren->params(lay, query, legend, Shape, bFirst);
      continue;
    }
    // A leaf group: the only section of the cleared list first, then new ones.
    if (!bFirst) lay->ParamsList()->Add();
    bFirst = false;
    TGIS_ParamsSectionVector &s = *lay->Params();
    s.Query = sQuery;
    s.Legend = sLegend;
    s.Visible = true;
    FLayer = lay;
    FParams = &s;
    // The first object filed stands for its whole group: its symbols become the look of the class.
    TGIS_Shape *shp = !node->FFeatures.empty() && Shape ? Shape(node->FFeatures.front()) : nullptr;
    const TGIS_ShapeType type = lay->DefaultShapeType();
    if (shp && shp->Params()) {
      if (type == TGIS_ShapeType::Arc) s.Line = shp->Params()->Line;
      else if (type == TGIS_ShapeType::Polygon) s.Area = shp->Params()->Area;
      else s.Marker = shp->Params()->Marker;
    }
    // Set after the copy above, which replaces the whole symbol block and with it any earlier
    // ShowLegend.
    if (type == TGIS_ShapeType::Arc) s.Line.ShowLegend = true;
    else if (type == TGIS_ShapeType::Polygon) s.Area.ShowLegend = true;
    else s.Marker.ShowLegend = true;
  }
}
