/*
 * Turns an address, a caption and a few display choices into a map layer that can be opened, and
 * keeps lists of such services. Open asks PathBuild for the layer's path, which for WMS is an
 * address with its missing parameters filled in and for web tiles a definition file. The lists are
 * filled from a built-in table or from an INI file, and SaveOwn writes the form that ReadOwn
 * reads. The definitions object must be set before a layer is opened or a catalogue or the own
 * list is read, since the coordinate system, server hosts and folders come from it.
 */
#include "map/zkMapServices.h"

#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "core/zkWindows1252.h"
#include "kit/GisCS.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/formats/GisLayerWebTiles.h"
#include "kit/GisParams.h"
#include "kit/GisViewerBase.h"
#include "map/zkLayerWMS.h"
#include "platform/Exception.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Throws instead of handing out a null reference, so the callers below need no check of their own.
TzkDefs &defs() {
  if (!zkDefs) throw Exception(QStringLiteral("The definitions object is not set"));
  return *zkDefs;
}

// The viewer's coordinate system counts only when it has a positive EPSG code; with no viewer, no
// system or a code of 0 the program's reference system is used.
int viewerEPSG() {
  TzkDefs &d = defs();
  if (TGIS_ViewerBase *v = d.Viewer(); v && v->CS() && v->CS()->EPSG() > 0) return v->CS()->EPSG();
  return d.RefSysEPSG();
}

// A Windows INI file in its own order of sections; keys compared without regard to case.
struct IniSection {
  QString Name;
  std::vector<std::pair<QString, QString>> Values;
  // The first of several equal keys wins. A key that is present with an empty value gives the
  // empty text, not def.
  QString Value(const QString &key, const QString &def) const {
    for (const auto &[k, v] : Values)
      if (k.compare(key, Qt::CaseInsensitive) == 0) return v;
    return def;
  }
};

// A file that cannot be opened gives the same result as an empty one, so callers cannot tell the
// two apart.
std::vector<IniSection> readIni(const QString &file) {
  std::vector<IniSection> sections;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return sections;
  // Written by this program in UTF-8; a list from an older Windows installation is in its code page.
  const QString text = zkFromUtf8OrWindows1252(f.readAll());
  for (QString line : text.split(QLatin1Char('\n'))) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      sections.push_back({line.mid(1, line.size() - 2).trimmed(), {}});
    } else if (const int eq = line.indexOf(QLatin1Char('=')); eq > 0 && !sections.empty()) {
      sections.back().Values.emplace_back(line.left(eq).trimmed(), line.mid(eq + 1));
    }
  }
  return sections;
}

// Gives the first section of that name, or null. The pointer leads into the caller's vector and is
// valid only as long as that is not changed.
const IniSection *sectionNamed(const std::vector<IniSection> &sections, const QString &name) {
  for (const IniSection &s : sections)
    if (s.Name.compare(name, Qt::CaseInsensitive) == 0) return &s;
  return nullptr;
}

// Stands after each sub-layer name in the INI file, the last one included: the names a and b are
// saved as "a£$b£$". Reading skips the empty part behind the last separator. Changing it makes
// lists already saved unreadable as separate names.
const QString kSubLayerSeparator = QStringLiteral("£$");

}  // namespace

// Works without the definitions object too, as the Swedish text also stands in for a missing
// holder. The fallback must be UTF-8.
QString zkControlText(QString TzkControlsTexts::*field, const char *swedish) {
  const TzkControlsTexts *c = zkDefs ? zkDefs->zkControls() : nullptr;
  const QString text = c ? c->*field : QString();
  return text.isEmpty() ? QString::fromUtf8(swedish) : text;
}

// ---------------------------------------------------------------------------------------------
// TzkMapService

TzkMapService::TzkMapService() = default;
// Defined here and not in the header, where TGIS_Layer is only declared: the unique_ptr needs the
// complete type to delete the layer.
TzkMapService::~TzkMapService() = default;

// The pointer is released, not reset, so the layer lives on with whoever took it. Fetch Layer()
// before the call, since it gives null afterwards.
void TzkMapService::SetServiceType(TzkMapServiceType Value) {
  FType = Value;
  if (Value == mstNone) (void)FLayer.release();
}

// Keeps an existing layer's caption in step; without a layer the text waits until Open hands it
// over.
void TzkMapService::SetCaption(const QString &Value) {
  FsCaption = Value;
  if (FLayer) FLayer->SetCaption(Value);
}

// With a WMS pixel layer already made, true is also applied to that layer. In the other cases only
// the flag changes, which Open and PathBuild use for a WMS service.
void TzkMapService::SetTransparent(bool Value) {
  FbTransparent = Value;
  auto *pixel = dynamic_cast<TGIS_LayerPixel *>(FLayer.get());
  if (pixel && FType == mstWMS && Value) TzkLayerWMS::TransparentWhiteAdd(*pixel);
}

// The type is set directly and not through SetServiceType, so copying from an mstNone service does
// not let go of this service's own layer. It must come before SetTransparent, which looks at the
// type.
TzkMapService &TzkMapService::Assign(const TzkMapService &SrcService) {
  FType = SrcService.FType;
  SetConnectionString(SrcService.FsConnectionString);
  SetCaption(SrcService.FsCaption);
  SetTransparent(SrcService.FbTransparent);
  FsImageFormat = SrcService.FsImageFormat;
  FlstMySubLayers = SrcService.FlstMySubLayers;
  FbSelected = SrcService.FbSelected;
  return *this;
}

bool TzkMapService::IsHTTP() const {
  return FsConnectionString.startsWith(QLatin1String("http:"), Qt::CaseInsensitive) ||
         FsConnectionString.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
}

bool TzkMapService::IsOpened() const { return FLayer && FLayer->IsOpened(); }

QString TzkMapService::resolvedConnection() const {
  // A bare file name is looked for beside the own-services file.
  if (IsHTTP() || QFileInfo::exists(FsConnectionString) || FsConnectionString.contains(QLatin1Char('/')) ||
      FsConnectionString.contains(QLatin1Char('\\')))
    return FsConnectionString;
  // The name "roads.ttkwp", for instance, is tried in the Projekt folder under MyAppFiles. If it
  // is not there either, the name goes back unchanged and the failure shows when the layer is
  // opened.
  const QString own = QFileInfo(TzkMapServices::FileName4Own()).dir().filePath(FsConnectionString);
  return QFileInfo::exists(own) ? own : FsConnectionString;
}

// Gives an empty path for an empty address and for the mstNone and mstVector types. Web tiles
// ignore both parameters.
QString TzkMapService::PathBuild(int iEPSG, bool bQuerySubLayers) const {
  if (FsConnectionString.isEmpty()) return QString();
  if (FType == mstWMS) {
    QString path = resolvedConnection();
    // Every test looks at the address as it was given, before anything is appended.
    const QString upper = path.toUpper();
    const bool hasService = upper.contains(QLatin1String("&SERVICE=WMS"));
    if (bQuerySubLayers) {
      // A sub-layer query gets no layers, system or format.
      if (!hasService) path += QLatin1Char('?');
      return path;
    }
    if (!hasService) path += QStringLiteral("?&SERVICE=WMS");
    if (!upper.contains(QLatin1String("&LAYERS=")) && !FlstMySubLayers.isEmpty())
      path += QStringLiteral("&LAYERS=") + FlstMySubLayers.join(QLatin1Char(','));
    if (!upper.contains(QLatin1String("&SRS=EPSG:"))) path += QStringLiteral("&SRS=EPSG:%1").arg(iEPSG);
    if (!upper.contains(QLatin1String("&FORMAT=")) && !FsImageFormat.isEmpty()) path += QStringLiteral("&FORMAT=") + FsImageFormat;
    if (!upper.contains(QLatin1String("&TRANSPARENT=")))
      path += FbTransparent ? QStringLiteral("&Transparent=True") : QStringLiteral("&Transparent=False");
    return path;
  }
  if (FType == mstWebTiles) {
    if (FsConnectionString.endsWith(QLatin1String(".ttkwp"), Qt::CaseInsensitive)) return resolvedConnection();
    // A map export becomes a definition file, so that a project can name the layer by its path
    // (a definition text spans lines, which a project file cannot hold). One file per service, in
    // the program's own temporary folder, which outlives the run.
    const QByteArray key =
        QCryptographicHash::hash((FsCaption + QLatin1Char('\n') + FsConnectionString).toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    // The name carries the first 16 hex digits of the hash, so the same caption and address lead
    // to the same file in every run, and a change of either to another. The line break in the key
    // keeps "ab" + "c" apart from "a" + "bc".
    const QString file = QDir(zkTempDir()).filePath(QStringLiteral("tmp") + QString::fromLatin1(key) + QStringLiteral(".ttkwp"));
    // The address is joined with + on purpose: arg() would take the "%2" of each "%2C" for a place
    // marker.
    const QStringList lines = {
        QStringLiteral("[TatukGIS Layer]"),
        QStringLiteral("Storage=WEBTILES"),
        QStringLiteral("Type=CUSTOM"),
        QStringLiteral("Name=") + QFileInfo(file).fileName(),
        QStringLiteral("Caption=") + FsCaption,
        QStringLiteral("Url1=") + FsConnectionString +
            QStringLiteral("?bbox={XMIN}%2C{YMIN}%2C{XMAX}%2C{YMAX}&bboxSR={epsg}&layers=hide:13&layerdefs=&size={WIDTH}%2C{"
                           "HEIGHT}&imageSR={epsg}&format={ext}&transparent=true&dpi=&time=&layerTimeOptions=&f=image"),
        QStringLiteral("Format=png"),
        QStringLiteral("TilesColumns=0"),
        QStringLiteral("TilesRows=0"),
    };
    const QByteArray text = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    QFile old(file);
    // A file that already holds this text is left alone, so repeated calls do not rewrite it.
    if (old.open(QIODevice::ReadOnly) && old.readAll() == text) return file;
    // Closed before the replacement, because Windows does not let an open file be replaced.
    old.close();
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) < 0 || !f.commit())
      throw Exception(QStringLiteral("Lagerdefinitionen för \"%1\" kan inte skrivas till %2").arg(FsCaption, QDir::toNativeSeparators(file)));
    return file;
  }
  return QString();
}

// PathBuild runs before FLayer is replaced, so when it throws the former layer is still there.
// When the layer's own Open throws, the new layer has already taken its place and the former one
// is freed.
void TzkMapService::Open(bool bQuerySubLayers) {
  if (FsConnectionString.isEmpty()) return;
  if (FType == mstWMS) {
    auto layer = std::make_unique<TzkLayerWMS>();
    layer->SetTransparent(FbTransparent);
    layer->SetPath(PathBuild(viewerEPSG(), bQuerySubLayers));
    FLayer = std::move(layer);
    FLayer->Open();
  } else if (FType == mstWebTiles) {
    auto layer = std::make_unique<TGIS_LayerWebTiles>();
    layer->SetPath(PathBuild(viewerEPSG(), bQuerySubLayers));
    FLayer = std::move(layer);
    FLayer->Open();
    // A caption from the layer wins over the service's own. An empty one leaves the service's
    // caption, which the call at the end gives to the layer.
    if (!FLayer->Caption().isEmpty()) FsCaption = FLayer->Caption();
  } else {
    return;
  }
  SetCaption(FsCaption);
}

// ---------------------------------------------------------------------------------------------
// TzkMapServices

TzkMapService *TzkMapServices::Add(std::unique_ptr<TzkMapService> Service) {
  // The list holds pointers, so the returned address stays valid while services are added or
  // exchanged, until this one is deleted or the list cleared.
  FItems.push_back(std::move(Service));
  return FItems.back().get();
}

// iInd must lie within 0 and Count() - 1. The services behind it move down one place, so indexes
// kept by a caller have to be adjusted.
void TzkMapServices::Delete(int iInd) { FItems.erase(FItems.begin() + iInd); }

// An index out of range throws std::out_of_range; a negative one becomes a huge size_t and ends
// the same way.
void TzkMapServices::Exchange(int i, int j) { std::swap(FItems.at(size_t(i)), FItems.at(size_t(j))); }

int TzkMapServices::IndexOf(const TzkMapService *Service) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == Service) return int(i);
  return -1;
}

QString TzkMapServices::ServerHost(const QString &sSetting, const QString &sDefault) {
  TzkDefs &d = defs();
  QString host = d.ValueGet(d.KeyAppSettings(), sSetting, sDefault).trimmed();
  while (host.endsWith(QLatin1Char('/'))) host.chop(1);
  return host;
}

// Clears the list first, which frees the services it held together with their layers.
int TzkMapServices::ReadStandard() {
  Clear();
  const QString sksOld = ServerHost(QStringLiteral("HostSKSMapServer"), QStringLiteral("https://geodpags.skogsstyrelsen.se"));
  const QString raa = ServerHost(QStringLiteral("HostRAAMapServer"), QStringLiteral("https://map.raa.se"));
  const QString lst = ServerHost(QStringLiteral("HostLSTGeoServices"), QStringLiteral("https://ext-geoservices.lansstyrelsen.se"));
  const QString sgu = ServerHost(QStringLiteral("HostSGUGeoServer"), QStringLiteral("https://maps3.sgu.se"));
  // Field names a member of the text holder, read only when the service is made, with Caption as
  // the fallback. Server points to one of the local strings above, so the table must not outlive
  // this function.
  struct Entry {
    QString TzkControlsTexts::*Field;
    const char *Caption;
    const QString *Server;
    const char *Path;
  };
  const Entry entries[] = {
      {&TzkControlsTexts::TxtWMSSKSBiotopSkydd, "SKS: Biotopskydd", &sksOld, "/ArcGIS/services/sksBiotopskydd/MapServer/WMSServer"},
      {&TzkControlsTexts::TxtWMSSKSSumpskogar, "SKS: Sumpskogar", &sksOld, "/ArcGIS/services/sksSumpskog/MapServer/WMSServer"},
      {&TzkControlsTexts::TxtWMSSKSNyckelbiotoper, "SKS: Nyckelbiotoper", &sksOld, "/ArcGIS/services/sksNyckelbiotoper/MapServer/WMSServer"},
      {&TzkControlsTexts::TxtWMSSKSSkogOchHistoria, "SKS: Skog och historia", &sksOld, "/ArcGIS/services/sksSkogochhistoria/MapServer/WMSServer"},
      {&TzkControlsTexts::TxtWMSSKSFornsok, "RAÄ: Fornsök", &raa, "/deegree/services/wms_fmi_dold"},
      {&TzkControlsTexts::TxtWMSSKSNaturvarden, "SKS: Naturvärden", &sksOld, "/ArcGIS/services/sksNaturvarde/MapServer/WMSServer"},
      {&TzkControlsTexts::TxtWMSLstRiksInt, "LST: Riksintressen", &lst, "/ArcGIS/services/riksintressen/MapServer/WMSServer"},
      {&TzkControlsTexts::TxtWMSLSTSkyddadeOmr, "LST: Skyddade områden", &lst, "/arcgis/services/skyddadeomraden/MapServer/WMSServer"},
      {&TzkControlsTexts::TxtWMSLSTKvalFakt, "LST: Kvalitetsfaktorer", &lst, "/arcgis/services/VISS/kvalitetsfaktorer/MapServer/WMSServer"},
      {&TzkControlsTexts::TxtWMSLSTMiljoKvalitetsNormer, "LST: Kvalitetsnormer", &lst, "/arcgis/services/VISS/miljokvalitetsnormer/MapServer/WMSServer"},
      {&TzkControlsTexts::TxtWMSLSTMiljoProblem, "LST: Miljöproblem", &lst, "/arcgis/services/VISS/miljoproblem/MapServer/WMSServer"},
      {&TzkControlsTexts::TxtWMSLSTRiskBedomningar, "LST: Riskbedömningar", &lst, "/arcgis/services/VISS/riskbedomningar/MapServer/WMSServer"},
      {&TzkControlsTexts::TxtWMSLSTStatusKlassningar, "LST: Statusklassningar", &lst, "/arcgis/services/VISS/statusklassningar/MapServer/WMSServer"},
      {&TzkControlsTexts::TxtWMSLSTMiljoData, "LST: Miljödata", &lst, "/ArcGIS/services/Vektor/Lst_Miljodata/MapServer/WMSServer"},
      {&TzkControlsTexts::TxtWMSLSTVindbrukskollen, "LST: Vindbrukskollen", &lst, "/ArcGIS/services/vindbrukskollen/wms/MapServer/WMSServer"},
      {&TzkControlsTexts::TxtWMSSGUBerg, "SGU: Berggrund, malm och mineral", &sgu, "/geoserver/MRR/wms"},
      {&TzkControlsTexts::TxtWMSSGUGeoFysik, "SGU: Geofysik", &sgu, "/geoserver/fysik/wms"},
      {&TzkControlsTexts::TxtWMSSGUGV, "SGU: Grundvatten, brunnar och miljöövervakning av grundvatten", &sgu, "/geoserver/grundvatten/wms"},
      {&TzkControlsTexts::TxtWMSSGUJord, "SGU: Jordarter", &sgu, "/geoserver/jord/wms"},
      {&TzkControlsTexts::TxtWMSSGUMarSed, "SGU: Maringeologi – Miljöövervakning av marina sediment", &sgu, "/geoserver/marin/wms"},
      {&TzkControlsTexts::TxtWMSSGUGeoKemi, "SGU: Ballast och geokemi", &sgu, "/geoserver/mininfo/wms"},
  };
  // The order of the table is the order of the list. Nothing is opened here, so no server is
  // contacted.
  for (const Entry &e : entries) {
    auto s = std::make_unique<TzkMapService>();
    s->SetServiceType(mstWMS);
    s->SetCaption(zkControlText(e.Field, e.Caption));
    s->SetConnectionString(*e.Server + QString::fromUtf8(e.Path));
    Add(std::move(s));
  }
  return Count();
}

QString TzkMapServices::FileName4Own() {
  return QDir(defs().MyAppFiles()).filePath(QStringLiteral("Projekt/MapServicesOwn.ini"));
}

int TzkMapServices::ReadOwn() { return ReadOwn(FileName4Own()); }

// The list is cleared before reading, so a missing file leaves it empty and does not keep the
// former services.
int TzkMapServices::ReadOwn(const QString &sFileName) {
  Clear();
  const std::vector<IniSection> sections = readIni(sFileName);
  for (size_t i = 0; i < sections.size(); ++i) {
    // Kind and look are read from the section of the position, as the list is saved.
    const IniSection &named = sections[i];
    // In a file from SaveOwn both are the same section, as section i stands at position i. In a
    // file with [A] before [0], A gives the address and caption while [0] gives its type and look.
    const IniSection *numbered = sectionNamed(sections, QString::number(i));
    // Stands in for a missing numbered section, so that the defaults below apply: mstNone,
    // transparent, PNG and no sub-layers.
    static const IniSection none;
    const IniSection &pos = numbered ? *numbered : none;
    auto s = std::make_unique<TzkMapService>();
    s->SetConnectionString(named.Value(QStringLiteral("ConnectionString"), QString()));
    // A skipped section still counts in i, so the services after it keep their own numbered
    // sections.
    if (s->ConnectionString().isEmpty()) continue;
    s->SetCaption(named.Value(QStringLiteral("Caption"), QString()));
    const int type = pos.Value(QStringLiteral("ServiceType"), QStringLiteral("0")).toInt();
    // A number outside the enum, such as 7, becomes mstNone, and so does text that is no number,
    // which toInt turns into 0.
    s->SetServiceType(type >= mstNone && type <= mstVector ? TzkMapServiceType(type) : mstNone);
    s->SetTransparent(pos.Value(QStringLiteral("Transparent"), QStringLiteral("1")).trimmed() != QLatin1String("0"));
    s->SetImageFormat(pos.Value(QStringLiteral("ImageFormat"), QStringLiteral("image/png")));
    s->MySubLayers() = pos.Value(QStringLiteral("MySubLayers"), QString()).split(kSubLayerSeparator, Qt::SkipEmptyParts);
    Add(std::move(s));
  }
  return Count();
}

void TzkMapServices::SaveOwn() const { SaveOwn(FileName4Own()); }

// The text is put together in memory before the file is touched. Selected is not written, so a
// selection does not survive a save and a reading.
void TzkMapServices::SaveOwn(const QString &sFileName) const {
  QString text;
  for (int i = 0; i < Count(); ++i) {
    const TzkMapService *s = ItemsGet(i);
    QString subLayers;
    for (const QString &name : s->MySubLayers()) subLayers += name + kSubLayerSeparator;
    // Line breaks would end the value early on reading.
    const auto one = [](QString v) { return v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')); };
    // The number must be the position, since ReadOwn looks the section up by it.
    text += QStringLiteral("[%1]\n").arg(i);
    text += QStringLiteral("ServiceType=%1\n").arg(int(s->ServiceType()));
    text += QStringLiteral("ConnectionString=") + one(s->ConnectionString()) + QLatin1Char('\n');
    text += QStringLiteral("Caption=") + one(s->Caption()) + QLatin1Char('\n');
    text += QStringLiteral("Transparent=") + (s->Transparent() ? QLatin1Char('1') : QLatin1Char('0')) + QLatin1Char('\n');
    text += QStringLiteral("ImageFormat=") + one(s->ImageFormat()) + QLatin1Char('\n');
    text += QStringLiteral("MySubLayers=") + one(subLayers) + QLatin1Char('\n');
  }
  // QSaveFile does not create folders, so a missing one has to be made first.
  QDir().mkpath(QFileInfo(sFileName).absolutePath());
  // Written whole or not at all, so that a failed save keeps the old list.
  QSaveFile f(sFileName);
  if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit())
    throw Exception(QStringLiteral("Det gick inte att spara %1").arg(QDir::toNativeSeparators(sFileName)));
}
