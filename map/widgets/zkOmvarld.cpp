/*
 * Chooses one installed source of public surrounding-factor themes when the object is made, and
 * later builds a group from it in the table of contents. FindSource leaves its answer in FsPath,
 * with FlstLayer set only for a geodatabase, and Add reads these two to pick a way of filling the
 * group: theme projects opened under it, or one of two fixed tables of layers. The ways all start
 * with newGroup and stop if it gives null. The table ways pass their rows to AddOne, which hides
 * the tree while it works, and end with finish, which shows it again.
 */
#include "map/widgets/zkOmvarld.h"

#include "core/widgets/zkDefsWindows.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkMessages.h"
#include "kit/GisLayerFactory.h"
#include "kit/formats/GisLayerPersonalGdb.h"
#include "kit/widgets/GisViewer.h"
#include "map/widgets/zkLegend.h"
#include "map/widgets/zkProject.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>

namespace {

// A theme row of a geodatabase form: the group it goes in (null: the group itself), the layer in
// the geodatabase, its node text, its minimum scale and its transparency.
struct TOmvarldRow {
  const char *Group;
  const char *Layer;
  const char *Name;
  // At 0 the layer keeps the minimum scale it has, since AddOne sets one only when the value is
  // above 0.
  double MinScale = 0;
  // Set on the layer in any case, after its settings file has been applied, so the row's value is
  // the one that stands.
  int Transp = 100;
};

// Group names serve both as node texts and as keys, compared as Latin-1, so they must stay plain
// ASCII. The Layer and Name texts of the rows are read as UTF-8 and may hold Swedish letters.
const char *const kVattenkraft = "Vattenkraft";
const char *const kVindkraft = "Vindkraft";
const char *const kGruvor = "Gruvor";
const char *const kInfrastruktur = "Infrastruktur";

// Used for a geodatabase without the marker layer. AddOne makes no node for a row whose layer the
// file lacks, so byggda_2007 and Byggda_v_2011_01 can both be listed and a file with one of them
// gives one node.
const TOmvarldRow kRowsGdb[] = {
    {kVattenkraft, "Magasin_SMHI_2008", "Vattenkraftsmagasin (SMHI)"},
    {kVattenkraft, "Vatten_paverkat_av_dammar", "Vattenkraftsmagasin (bedömd)"},
    {kVattenkraft, "Dammar_punkt_SMHI_20100616", "Dammar (punkt) SMHI"},
    {kVindkraft, "byggda_2007", "Byggda 2007"},
    {kVindkraft, "Byggda_v_2011_01", "Byggda 2011"},
    {kVindkraft, "under_prövning", "Under prövning"},
    {kVindkraft, "Fastigheter_m_Vindkraft_2011_01", "Fastigheter med vindkraft", 0, 50},
    {kVindkraft, "Riksint_Vind_2008_05", "Riksintresse för vindkraft"},
    {kGruvor, "beviljadema", "Markanvisning till koncession"},
    {kGruvor, "beviljadetk", "Gällande torvkoncessioner"},
    {kGruvor, "beviljadeUTp1p2", "Beviljade undersökningstillståndtillstånd metaller och industrimineral"},
    {kGruvor, "beviljadeUTp3", "Beviljade undersökningstillstånd diamanter, olja och gas"},
    {kGruvor, "beviljadebk", "Beviljade bearbetningskoncessioner"},
    {kGruvor, "ansoktaUTp1p2", "Ansökta undersökningstillstånd"},
    {kGruvor, "ansoktaUTp3", "Ansökta undersökningstillstånd diamanter, olja och gas"},
    {kGruvor, "ansoktabk", "Ansökta bearbetningskoncessioner"},
    {kGruvor, "forbudUTp1p2", "Förbudsområde 1-årsregeln, metaller och industrimineral"},
    {kGruvor, "forbudUTp3", "Förbudsområde 1-årsregeln diamanter, olja och gas"},
    {kInfrastruktur, "Jarnvagar_inom_renbruksomrade_2009", "Järnvägar", 2e-7},
    {kInfrastruktur, "Allmanna_vagar_2010_prj", "Allmänna vägar", 1.25e-7},
    {kInfrastruktur, "Enskilda_vagar_2010_prj", "Enskilda vägar", 1e-5},
    {kInfrastruktur, "SMD_urban_inom_renbruksområde_2004", "Tätort/bebyggd mark (SMD)", 0, 50},
    {kInfrastruktur, "SMD_jordbruk_inom_renbruksområde_2004", "Jordbruk (SMD)", 0, 50},
    {nullptr, "Markagar_0812", "Markägare (bolag)", 0, 50},
};

// Each row names one of the three groups that AddFromGdb2008 makes. A row with another group name
// would land directly under the main group.
const TOmvarldRow kRowsGdb2008[] = {
    {kVattenkraft, "vyy_2008_554_regamp", "Vattenkraftsmagasin"},
    {kVattenkraft, "damm_p", "Dammar"},
    {kVindkraft, "byggda_2007", "Byggda 2007"},
    {kVindkraft, "tillstånd__men_ej_byggda", "Beviljade ej byggda"},
    {kVindkraft, "under_prövning", "Under prövning"},
    {kGruvor, "ansoktaUTp1p2", "Ansökta undersökningstillstånd"},
    {kGruvor, "ansoktaUTp3", "Ansökta undersökningstillstånd diamanter, olja och gas"},
    {kGruvor, "beviljadeUTp1p2", "Beviljade undersökningstillståndtillstånd metaller och industrimineral"},
    {kGruvor, "beviljadeUTp3", "Beviljade undersökningstillstånd diamanter, olja och gas"},
    {kGruvor, "forbudUTp1p2", "Förbudsområde 1-årsregeln, metaller och industrimineral"},
    {kGruvor, "forbudUTp3", "Förbudsområde 1-årsregeln diamanter, olja och gas"},
    {kGruvor, "ansoktabk", "Ansökta bearbetningskoncessioner"},
    {kGruvor, "beviljadebk", "Beviljade bearbetningskoncessioner"},
    {kGruvor, "beviljadetk", "Gällande torvkoncessioner"},
    {kGruvor, "beviljadema", "Markanvisning till koncession"},
    {kGruvor, "forfallnaUTp1p2", "Ej gällande undersökningstillstånd (historia)"},
    {kGruvor, "forfallnaUTp3", "Ej gällande undersökningstillstånd diamanter, olja och gas (historia)"},
};

// When the file lists a layer of this name, in upper or lower case, Add uses kRowsGdb2008 instead
// of kRowsGdb.
const char *const kGdb2008Marker = "vyy_2008_554_regamp";

// Making the item with a parent appends it as the last child and gives the parent ownership, so
// the order of calls is the order in the tree.
QTreeWidgetItem *groupNode(QTreeWidgetItem *parent, const QString &text) {
  auto *node = new QTreeWidgetItem(parent, QStringList{text});
  TzkLegend::NodeImageIndexSet(node, liGroupCollapsed);
  return node;
}

}  // namespace

// The group text gets its plain form before FindSource runs, because a folder for 2014 or 2012
// replaces it with one that carries the year.
TzkOmvarldsfaktorer::TzkOmvarldsfaktorer(QObject *Owner, TzkDefs *Defs)
    : QObject(Owner), FDefs(Defs), FsTreeTextOmvarld(QString::fromUtf8("Omvärldsfaktorer")) {
  FindSource();
}

TzkOmvarldsfaktorer::~TzkOmvarldsfaktorer() = default;

QString TzkOmvarldsfaktorer::PersonalGdbPath(const QString &sLayer, const QString &sFile) {
  return GisPersonalGdbDefinition(sLayer, sFile);
}

void TzkOmvarldsfaktorer::FindSource() {
  if (!FDefs) return;
  FsProjectPath = FDefs->MyAppFiles() + QStringLiteral("/Projekt");
  // The Projekt folder is a condition for both kinds of source: without it FsPath stays empty even
  // where a geodatabase is installed.
  if (!QDir(FsProjectPath).exists() || !FDefs->Env()) return;
  const QString root = FDefs->Env()->DataRoot();
  // 2017 never had a data folder of its own.
  for (int year : {2021, 2020, 2019, 2018, 2016, 2015, 2014, 2013, 2012}) {
    // Years are tried from the newest down and the first folder found wins: with 2019 and 2014
    // both installed, FsPath is the 2019 folder and the group text has no year.
    const QString dir = zkPathIgnoringCase(root, QString::fromUtf8("Omvärldsfaktorer %1").arg(year));
    if (!QFileInfo(dir).isDir()) continue;
    FsPath = dir;
    if (year == 2014 || year == 2012) FsTreeTextOmvarld = QString::fromUtf8("Omvärldsfaktorer %1").arg(year);
    return;
  }
  // The older geodatabase; the second pattern is spelled as the files under vAzaVeza are named.
  for (const auto &[folder, mask] : {std::pair{"Omvarld", "Omvarldsfaktor*.mdb"}, std::pair{"vAzaVeza", "Omvardsfaktor*.mdb"}}) {
    const QString found = FDefs->FindLatestPath(zkPathIgnoringCase(root, QLatin1String(folder)) + QLatin1Char('/') +
                                                    QLatin1String(mask),
                                                {});
    if (found.isEmpty() || !QFileInfo(found).isFile()) continue;
    FsPath = found;
    // Made before the file is read, so that a file that cannot be read still counts as a
    // geodatabase, with an empty list, and AddOne then makes no node from it.
    FlstLayer = std::make_unique<QStringList>();
    try {
      // The layer named DUMMY serves only to reach the file's list of layer names and is deleted
      // at the end of the block.
      std::unique_ptr<TGIS_Layer> dummy = GisCreateLayer(QStringLiteral("DUMMY"), PersonalGdbPath(QStringLiteral("DUMMY"), FsPath));
      if (auto *gdb = dynamic_cast<TGIS_LayerPersonalGdb *>(dummy.get())) *FlstLayer = gdb->LayerNames();
    } catch (const Exception &) {
      // A file the driver cannot read lists no layer: its group stays empty.
    }
    return;
  }
}

TzkLegend *TzkOmvarldsfaktorer::legend() const { return FDefs ? qobject_cast<TzkLegend *>(FDefs->LegendObject()) : nullptr; }

bool TzkOmvarldsfaktorer::Add() {
  const QFileInfo fi(FsPath);
  if (!FsPath.isEmpty() && fi.isDir() && !FlstLayer) {
    AddFromProjects();
  } else if (!FsPath.isEmpty() && fi.isFile()) {
    if (FlstLayer && FlstLayer->contains(QLatin1String(kGdb2008Marker), Qt::CaseInsensitive)) AddFromGdb2008();
    else AddFromGdb();
  } else {
    // With no source at all the group and its four subgroups are still made, but they stay empty:
    // AddOne returns null for a row while FsPath is empty.
    AddFromGdb();
  }
  if (TzkLegend *l = legend()) l->AddBetesLandsIndelning(false);
  return true;
}

QTreeWidgetItem *TzkOmvarldsfaktorer::newGroup() const {
  TzkLegend *l = legend();
  if (!l || !l->Tree() || !l->FirstNode()) return nullptr;
  // The text is the only key. A group whose text has been changed is no longer recognised, and a
  // new one is made beside it.
  if (zkDefsWindows(FDefs).FindNode(nullptr, FsTreeTextOmvarld)) return nullptr;
  return groupNode(l->FirstNode(), FsTreeTextOmvarld);
}

// Call it only with a group that newGroup returned: that result proves that legend() and its tree
// exist, so neither is tested here.
void TzkOmvarldsfaktorer::finish(QTreeWidgetItem *group) const {
  QTreeWidget *tree = legend()->Tree();
  tree->show();
  tree->clearSelection();
  tree->setCurrentItem(group);
  group->setSelected(true);
}

// Opens one combined project if there is one, otherwise the category projects that exist. The
// project's year is looked for apart from the year of the folder in FsPath: with a 2019 folder and
// a file "Omvarldsfaktorer 2021.mvp", the 2021 project is opened.
void TzkOmvarldsfaktorer::AddFromProjects() {
  QTreeWidgetItem *group = newGroup();
  if (!group) return;
  TzkLegend *l = legend();
  QStringList names;
  for (const char *yearly : {"Omvarldsfaktorer 2021.mvp", "Omvarldsfaktorer 2020.mvp", "Omvarldsfaktorer 2019.mvp",
                             "Omvarldsfaktorer 2018.mvp", "Omvarldsfaktorer 2016.mvp", "Omvarldsfaktorer 2015.mvp",
                             "Omvarldsfaktorer 2014.mvp", "Omvarldsfaktorer 2013.mvp", "Omvarldsfaktorer.mvp"}) {
    if (QFileInfo(zkPathIgnoringCase(FsProjectPath, QLatin1String(yearly))).isFile()) {
      names << QLatin1String(yearly);
      break;
    }
  }
  if (names.isEmpty())
    for (const char *category : {"Skogsbruk.mvp", "Gruvor.mvp", "Vindkraft.mvp", "Vattenkraft.mvp", "Ovrig infrastruktur.mvp",
                                 "Jordbruk.mvp", "Friluftsliv.mvp", "Klimat och vader.mvp", "Naturmiljo.mvp",
                                 "Kulturmiljo.mvp", "Vegetationskartor.mvp"})
      names << QLatin1String(category);
  for (const QString &name : names) {
    const QString file = zkPathIgnoringCase(FsProjectPath, name);
    if (!QFileInfo(file).isFile()) continue;
    // OpenAsGroup hangs what it reads under the selected node, and reading may select nodes of its
    // own. The group is therefore selected anew before each file, or the second project could end
    // up inside the first.
    l->Tree()->clearSelection();
    l->Tree()->setCurrentItem(group);
    group->setSelected(true);
    l->Project()->OpenAsGroup(l->Tree(), FDefs->ViewerWnd(), file);
  }
}

void TzkOmvarldsfaktorer::AddFromGdb() {
  QTreeWidgetItem *group = newGroup();
  if (!group) return;
  QTreeWidgetItem *subs[] = {groupNode(group, QLatin1String(kVattenkraft)), groupNode(group, QLatin1String(kVindkraft)),
                             groupNode(group, QLatin1String(kGruvor)), groupNode(group, QLatin1String(kInfrastruktur))};
  // A null name gives the main group itself, which is how the landowner row comes to lie beside
  // the four subgroups and not in one of them.
  const auto sub = [&](const char *name) -> QTreeWidgetItem * {
    if (!name) return group;
    for (QTreeWidgetItem *s : subs)
      if (s->text(0) == QLatin1String(name)) return s;
    return group;
  };
  for (const TOmvarldRow &r : kRowsGdb)
    AddOne(sub(r.Group), QString::fromUtf8(r.Layer), QString::fromUtf8(r.Name), r.MinScale, r.Transp, false);
  finish(group);
}

void TzkOmvarldsfaktorer::AddFromGdb2008() {
  QTreeWidgetItem *group = newGroup();
  if (!group) return;
  QTreeWidgetItem *subs[] = {groupNode(group, QLatin1String(kVattenkraft)), groupNode(group, QLatin1String(kVindkraft)),
                             groupNode(group, QLatin1String(kGruvor))};
  for (const TOmvarldRow &r : kRowsGdb2008) {
    QTreeWidgetItem *parent = group;
    for (QTreeWidgetItem *s : subs)
      if (s->text(0) == QLatin1String(r.Group)) parent = s;
    AddOne(parent, QString::fromUtf8(r.Layer), QString::fromUtf8(r.Name), r.MinScale, r.Transp, false);
  }
  // In this form the landowners come from a shapefile of the map data.
  const QString owners = FDefs->Env() ? zkPathIgnoringCase(FDefs->Env()->DataRoot(), QStringLiteral("kartdata/Markagar/Markagar_0812.shp"))
                                      : QString();
  if (!owners.isEmpty() && QFileInfo(owners).isFile()) {
    const QString name = QString::fromUtf8("Markägare");
    if (std::unique_ptr<TGIS_Layer> layer = GisCreateLayer(name, owners)) {
      layer->SetActive(false);
      FDefs->AssignLayerProp(QString(), layer.get());
      // Taken before the move below, since the smart pointer is empty afterwards and the layer is
      // still needed.
      TGIS_Layer *lay = layer.get();
      if (QTreeWidgetItem *node = legend()->AddThemeSingle(std::move(layer), group)) node->setText(0, name);
      // Set once more after the settings and the table of contents have handled the layer, so that
      // the theme starts switched off whatever they did.
      lay->SetActive(false);
    }
  }
  finish(group);
}

QTreeWidgetItem *TzkOmvarldsfaktorer::AddOne(QTreeWidgetItem *ParentNode, const QString &sLayer, const QString &sName,
                                             double dMinScale, int iTransp, bool bActive) {
  TzkLegend *l = legend();
  if (!l || !ParentNode || FsPath.isEmpty() || !QFileInfo(FsPath).isFile() || !FlstLayer ||
      !FlstLayer->contains(sLayer, Qt::CaseInsensitive))
    return nullptr;
  if (l->Tree()) l->Tree()->hide();
  try {
    std::unique_ptr<TGIS_Layer> layer = GisCreateLayer(sLayer, PersonalGdbPath(sLayer, FsPath));
    // Thrown only to reach the handler below, so that a layer that was not made is told to the
    // user in the same way as a failing driver.
    if (!layer) throw Exception(QStringLiteral("Okänt lager: ") + sLayer);
    const QFileInfo gdb(FsPath);
    // For a file Omvarld.mdb and the layer byggda_2007 the first choice is Omvarld.byggda_2007.ini
    // in the same folder. If it does not exist, byggda_2007.ini is used, which several
    // geodatabases in that folder can share.
    const QString beside = gdb.path() + QLatin1Char('/') + gdb.completeBaseName() + QLatin1Char('.') + sLayer + QStringLiteral(".ini");
    FDefs->AssignLayerProp(QFileInfo::exists(beside) ? beside : gdb.path() + QLatin1Char('/') + sLayer + QStringLiteral(".ini"),
                           layer.get());
    if (dMinScale > 0) layer->SetMinScale(dMinScale);
    layer->SetTransparency(iTransp);
    layer->SetCaption(sName);
    TGIS_Layer *lay = layer.get();
    QTreeWidgetItem *node = l->AddThemeSingle(std::move(layer), ParentNode);
    if (node) node->setText(0, sName);
    lay->SetActive(bActive);
    return node;
  } catch (const Exception &e) {
    MessageDlgLocalized(e.Message(), mtError, {mbOK});
    return nullptr;
  }
}
