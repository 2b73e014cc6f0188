#include "core/zkDefs.h"

#include "kit/GisConfig.h"
#include "kit/GisFileSet.h"
#include "kit/GisLayer.h"
#include "kit/GisLayerFactory.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "platform/Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace {

const QString kZoneKey = QStringLiteral("Pixel.TransparentZone");

// "$RRGGBB" to "$FFBBGGRR"; empty when c is not in the short form.
QString zoneColourLong(const QString &c) {
  static const QRegularExpression shortForm(QStringLiteral("^\\$[0-9A-Fa-f]{6}$"));
  if (!shortForm.match(c).hasMatch()) return {};
  return QStringLiteral("$FF") + c.mid(5, 2) + c.mid(3, 2) + c.mid(1, 2);
}

// A settings file as lines, read as the kit reads it: UTF-8, else Latin-1 (files of the Windows
// origin are in the ANSI code page). Written back in the encoding it came in, so a rewrite of the
// zone lines keeps every other text of the file as it was.
struct TSettingsText {
  QStringList Lines;
  bool Latin1 = false;
};

bool settingsRead(const QString &sFileName, TSettingsText &text) {
  QFile f(sFileName);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray data = f.readAll();
  auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString s = decoder(data);
  text.Latin1 = decoder.hasError();
  if (text.Latin1) s = QString::fromLatin1(data);
  text.Lines = s.split(QStringLiteral("\n"));
  return true;
}

// In one go: a failed write leaves the old file whole.
bool settingsWrite(const QString &sFileName, const TSettingsText &text) {
  QSaveFile f(sFileName);
  if (!f.open(QIODevice::WriteOnly)) return false;
  const QString s = text.Lines.join(QStringLiteral("\n"));
  f.write(text.Latin1 ? s.toLatin1() : s.toUtf8());
  return f.commit();
}

// Brings the zone lines of a settings text to the long colour form; whether any changed.
bool zonesLongForm(TSettingsText &text) {
  bool changed = false;
  for (QString &line : text.Lines) {
    const qsizetype eq = line.indexOf('=');
    if (!line.startsWith(kZoneKey, Qt::CaseInsensitive) || eq < kZoneKey.size()) continue;
    const QString trailer = line.endsWith('\r') ? QStringLiteral("\r") : QString();
    const QStringList items =
        line.mid(eq + 1).trimmed().split(QRegularExpression(QStringLiteral("[, ]")), Qt::SkipEmptyParts);
    if (items.size() != 2) continue;
    const QString a = zoneColourLong(items[0]), b = zoneColourLong(items[1]);
    if (a.isEmpty() || b.isEmpty()) continue;
    line = line.left(eq + 1) + a + ',' + b + trailer;
    changed = true;
  }
  return changed;
}

}  // namespace

bool TzkDefs::ParamsTransparentZonesLongForm(const QString &sFileName) {
  TSettingsText text;
  if (!settingsRead(sFileName, text)) return false;
  return zonesLongForm(text) && settingsWrite(sFileName, text);
}

bool TzkDefs::AssignLayerProp(const QString &sPath, TGIS_Layer *lay) {
  if (!lay) return false;
  bool result = false;
  if (auto *v = dynamic_cast<TGIS_LayerVector *>(lay);
      v && v->DefaultShapeType() == TGIS_ShapeType::Point && v->FindField(QStringLiteral("TimeStamp")) >= 0) {
    TGIS_ParamsSectionVector *sec = v->Params();
    const auto randomOpaque = [] {
      return TGIS_Color(0xFF000000u | QRandomGenerator::global()->bounded(0x1000000u));
    };
    sec->Marker.Style = TGIS_MarkerStyle::Circle;
    sec->Marker.Pattern = TGIS_BrushStyle::Clear;
    sec->Marker.Color = randomOpaque();
    sec->Marker.OutlineColor = randomOpaque();
    sec->Marker.OutlineWidth = 10;
    result = true;
  }
  QString path = sPath;
  // Within a folder listing scope (a catalogue of images) these are answered from the folder's names.
  const QString file = lay->FilePath();
  if (!GisFileExists(path) && !file.isEmpty() && GisIsFile(file)) {
    path = file + QStringLiteral(".ini");
    if (!GisFileExists(path)) {
      const QFileInfo fi(file);
      path = fi.path() + '/' + fi.completeBaseName() + QStringLiteral(".ini");
    }
  }
  if (path.isEmpty() || !GisIsFile(path)) return result;
  lay->SetUseConfig(true);
  lay->SetConfigName(path);
  // Zones in the short colour form are read in the long form, and the file stays as it is:
  // opening a layer writes nothing into its folder.
  if (dynamic_cast<TGIS_LayerPixel *>(lay)) {
    TSettingsText text;
    if (settingsRead(path, text) && zonesLongForm(text)) {
      TGIS_ConfigIni cfg;
      cfg.LoadFromText(text.Lines.join(QStringLiteral("\n")));
      lay->ReadConfigFrom(cfg);
      return true;
    }
  }
  return lay->ReadConfig() || result;
}

void TzkDefs::ParamsTransparentZonesFix(const TGIS_Layer *l, const QString &sFileName) {
  const TGIS_ParamsList *list = l ? l->ParamsList() : nullptr;
  if (!dynamic_cast<const TGIS_LayerPixel *>(l) || !list || !QFileInfo(sFileName).isFile()) return;
  const auto zonesOf = [list](int section) -> QStringList {
    if (section < 0 || section >= list->Count()) return {};
    const auto *s = dynamic_cast<const TGIS_ParamsSectionPixel *>(&list->Items(section));
    return s ? s->Pixel.TransparentZones : QStringList();
  };
  bool any = false;
  for (int i = 0; i < list->Count(); ++i) any = any || !zonesOf(i).isEmpty();
  if (!any) return;
  TSettingsText text;
  if (!settingsRead(sFileName, text)) return;
  bool changed = false;
  int section = 0;
  for (QString &line : text.Lines) {
    const QString t = line.trimmed();
    if (t.startsWith('[') && t.endsWith(']')) {
      // Each section's lines take that section's zones, not the first section's.
      section = -1;
      for (int i = 0; i < list->Count(); ++i)
        if (t.compare('[' + TGIS_ConfigIni::SectionName(i) + ']', Qt::CaseInsensitive) == 0) section = i;
      continue;
    }
    const qsizetype eq = t.indexOf('=');
    if (!t.startsWith(kZoneKey, Qt::CaseInsensitive) || eq < kZoneKey.size()) continue;
    bool ok = false;
    const int n = t.mid(kZoneKey.size(), eq - kZoneKey.size()).trimmed().toInt(&ok);
    const QStringList zones = zonesOf(section);
    if (!ok || n < 1 || n > zones.size()) continue;
    const QString fixed = QStringLiteral("%1%2=%3").arg(kZoneKey).arg(n).arg(zones[n - 1]) +
                          (line.endsWith('\r') ? QStringLiteral("\r") : QString());
    if (fixed == line) continue;
    line = fixed;
    changed = true;
  }
  if (changed) settingsWrite(sFileName, text);
}

QString TzkDefs::ParamsFileName(const TGIS_Layer *lay) {
  const QString path = lay->Path();
  if (path.endsWith(QStringLiteral(".ttkls"), Qt::CaseInsensitive)) {
    const QString source = FieldFromConnectionString(QStringLiteral("Source"), path);
    const QString layer = FieldFromConnectionString(QStringLiteral("Layer"), path);
    if (source.isEmpty() || layer.isEmpty()) return {};
    const QFileInfo fi(source);
    return fi.path() + '/' + fi.completeBaseName() + '.' + layer + QStringLiteral(".ini");
  }
  // Always the layer's own file: a look saved beside another layer's data would overwrite it.
  return lay->FilePath().isEmpty() ? QString() : lay->FilePath() + QStringLiteral(".ini");
}

bool TzkDefs::ParamsSave(TGIS_Layer *lay) {
  if (!lay) return false;
  const QString file = ParamsFileName(lay);
  if (file.isEmpty()) return false;
  try {
    lay->SetConfigName(file);
    // Written over the file's own contents, so that keys this program does not model (written by
    // other programs or versions) stay in it; style sections the layer no longer has go.
    TGIS_ConfigIni cfg;
    cfg.Load(file);
    lay->WriteConfigTo(cfg);
    if (lay->ParamsList()) cfg.DropSectionsFrom(std::max(1, lay->ParamsList()->Count()));
    if (auto *pixel = dynamic_cast<TGIS_LayerPixel *>(lay); pixel && !pixel->Antialias()) {
      cfg.SetSection(0);
      cfg.WriteString(QStringLiteral("AntiAlias"), QStringLiteral("NO"));
    }
    cfg.Save(file);
    ParamsTransparentZonesFix(lay, file);
  } catch (const Exception &) {
    return false;
  }
  return true;
}

QString TzkDefs::LMTopoWebDefinition(const QString &token, const QString &host) {
  const QStringList lines = {
      QStringLiteral("[TatukGIS Layer]"),
      QStringLiteral("Storage=WMTS"),
      QStringLiteral("Caption=Topografisk webbkarta"),
      QStringLiteral("Layer=topowebb"),
      QStringLiteral("Url=") + host + QStringLiteral("/open/topowebb-ccby/v1/wmts/token/") + token +
          QStringLiteral("/?request=GetCapabilities&version=1.0.0&service=wmts"),
  };
  return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n.ttkwp");
}

std::unique_ptr<TGIS_Layer> TzkDefs::LMTopoWebLayer() const {
  const QString token = LMApiToken().trimmed();
  if (token.isEmpty())
    throw Exception(QStringLiteral("Ingen API-nyckel för den topografiska webbkartan är angiven (inställningen LMApiToken)."));
  // Each line of the definition is a setting of the layer: the token must not add any.
  if (!LMApiTokenIsValid(token))
    throw Exception(QStringLiteral("API-nyckeln för den topografiska webbkartan (inställningen LMApiToken) är ogiltig."));
  // The same server setting as the other maps of the survey's interface.
  QString host = ValueGet(KeyAppSettings(), QStringLiteral("HostLMApi"), QStringLiteral("https://api.lantmateriet.se")).trimmed();
  while (host.endsWith(QLatin1Char('/'))) host.chop(1);
  if (host.isEmpty() || host.contains(QLatin1Char('\n')) || host.contains(QLatin1Char('\r')))
    throw Exception(QStringLiteral("Adressen till Lantmäteriets server (inställningen HostLMApi) är ogiltig."));
  std::unique_ptr<TGIS_Layer> layer = GisCreateLayer(QStringLiteral("LMVTopoWeb"), LMTopoWebDefinition(token, host));
  if (!layer) throw Exception(QStringLiteral("Den topografiska webbkartan kan inte skapas."));
  try {
    layer->Open();
  } catch (const Exception &e) {
    // The kit's message may quote the address, and with it the token.
    QString msg = e.Message();
    msg.replace(token, QStringLiteral("***"));
    throw Exception(QStringLiteral("Den topografiska webbkartan kan inte öppnas: ") + msg);
  }
  return layer;
}

TGIS_Color TzkDefs::ColorAsGray(const TGIS_Color &c) {
  // nearbyint rounds half to even.
  const double y = std::nearbyint(0.2126 * c.R() + 0.7152 * c.G() + 0.0722 * c.B());
  const auto v = uint8_t(std::clamp(y, 0.0, 255.0));
  return TGIS_Color::FromRGB(v, v, v);
}

void TzkDefs::ColorLayerAsGray(TGIS_LayerVector *l) {
  if (!l || !l->ParamsList() || l->ParamsList()->Count() == 0) return;
  // Named by the object and by the layer's name and path: a layer freed while grey leaves its
  // file behind, and a later layer at the same address must not take that look for its own.
  const QString file = TempDir4Instance() + '/' + QString::number(quintptr(static_cast<const void *>(l))) + '-' +
                       QString::number(qHash(l->Name() + u'\n' + l->Path()), 16) + QStringLiteral(".ttkstyle");
  if (QFileInfo::exists(file)) {
    const QString own = l->ConfigName();
    AssignLayerProp(file, l);
    l->SetConfigName(own);
    QFile::remove(file);
    return;
  }
  TGIS_ConfigIni cfg;
  l->WriteConfigTo(cfg);
  cfg.Save(file);
  for (int i = 0; i < l->ParamsList()->Count(); ++i) {
    auto *sec = dynamic_cast<TGIS_ParamsSectionVector *>(&l->ParamsList()->Items(i));
    if (!sec) continue;
    for (TGIS_Color *c : {&sec->Area.Color, &sec->Area.OutlineColor, &sec->Area.OutlineBackColor, &sec->Line.Color,
                          &sec->Line.OutlineColor, &sec->Line.OutlineBackColor, &sec->Marker.Color,
                          &sec->Marker.OutlineColor, &sec->Marker.OutlineBackColor})
      *c = ColorAsGray(*c);
  }
}
